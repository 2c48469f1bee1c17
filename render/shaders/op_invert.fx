; Post-process pass: the source image's colours inverted, times the object colour.
;   t0  source coordinates, s0 the source image; c5 the object colour
ps_2_0
def c0, 1, 1, 1, 1
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
add r0.xyz, c0, -r0
mul r0, r0, c5
mov oC0, r0

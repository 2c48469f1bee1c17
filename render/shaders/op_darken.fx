; Post-process pass: the strength subtracted from every colour, down to black.
;   t0  source coordinates, s0 the source image
;   c4  (1 / width, 1 / height, strength, 0); c5 the object colour
ps_2_0
def c0, 0, 0, 0, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
add r0.xyz, r0, -c4.z
max r0.xyz, r0, c0
mul r0, r0, c5
mov oC0, r0

; Post-process pass: only what lies above the threshold (the strength) stays,
; stretched back to the full range.
;   t0  source coordinates, s0 the source image
;   c4  (1 / width, 1 / height, threshold, 0); c5 the object colour
ps_2_0
def c0, 0, 1, 0.0001, 0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
add r0.xyz, r0, -c4.z
max r0.xyz, r0, c0.x
add r1.x, c0.y, -c4.z
max r1.x, r1.x, c0.z
rcp r1.x, r1.x
mul r0.xyz, r0, r1.x
mul r0, r0, c5
mov oC0, r0

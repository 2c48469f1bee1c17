; Post-process pass: the source image with a glow added: the average of four
; taps two pixels away along the diagonals, times the strength.
;   t0  source coordinates, s0 the source image
;   c4  (1 / width, 1 / height, strength, 0); c5 the object colour
;   c6  the largest coordinates of the used part
ps_2_0
def c0, 2, -2, 0.25, 0
dcl t0.xy
dcl_2d s0
mul r5.xy, c4, c0.x
mul r6.xy, c4, c0.y
mov r6.y, r5.y
add r1.xy, t0, r5
add r2.xy, t0, -r5
add r3.xy, t0, r6
add r4.xy, t0, -r6
min r1.xy, r1, c6
min r2.xy, r2, c6
min r3.xy, r3, c6
min r4.xy, r4, c6
texld r0, t0, s0
texld r1, r1, s0
texld r2, r2, s0
texld r3, r3, s0
texld r4, r4, s0
add r1, r1, r2
add r1, r1, r3
add r1, r1, r4
mul r1, r1, c0.z
mul r1, r1, c4.z
add r0.xyz, r0, r1
mul r0, r0, c5
mov oC0, r0

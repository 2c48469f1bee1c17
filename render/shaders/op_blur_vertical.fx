; Post-process pass: a five-tap vertical blur (weights 1 4 6 4 1) whose taps lie
; the strength times a pixel apart, kept inside the image's used part.
;   t0  source coordinates, s0 the source image
;   c4  (1 / width, 1 / height, strength, 0); c5 the object colour
;   c6  the largest coordinates of the used part
ps_2_0
def c0, 0.0625, 0.25, 0.375, 0
dcl t0.xy
dcl_2d s0
mov r5.x, c0.w
mul r5.y, c4.y, c4.z
add r1.xy, t0, -r5
add r2.xy, r1, -r5
add r3.xy, t0, r5
add r4.xy, r3, r5
min r3.xy, r3, c6
min r4.xy, r4, c6
texld r0, t0, s0
texld r1, r1, s0
texld r2, r2, s0
texld r3, r3, s0
texld r4, r4, s0
mul r0, r0, c0.z
mad r0, r1, c0.y, r0
mad r0, r3, c0.y, r0
mad r0, r2, c0.x, r0
mad r0, r4, c0.x, r0
mul r0, r0, c5
mov oC0, r0

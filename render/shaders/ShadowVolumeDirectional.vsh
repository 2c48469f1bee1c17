; Pushes the shadow-volume copies of a mesh along the light direction.
;   c0-c3  model matrix (transposed, one column per register)
;   c4-c7  view x projection (transposed)
;   c8     (1, extrusion, 0, 0)
;   c9     light direction in world space
;   v1.x   w: 0 on the copy that moves, 1 on the copy that stays (colour 0)
vs_1_1
dcl_position v0
dcl_color v1
m4x4 r0, v0, c0
add r1.x, c8.x, -v1.x       ; 1 - w
mul r1.x, r1.x, c8.y        ; (1 - w) * extrusion
mad r0.xyz, c9, r1.x, r0    ; p += light direction * (1 - w) * extrusion
m4x4 oPos, r0, c4
mov oD0, c8.x                ; opaque white: the alpha test keeps every fragment for the stencil

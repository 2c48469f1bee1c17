#pragma once
// Programs in canonical assembly that together use every instruction each
// supported version accepts: the round trip walks them, and the OpenGL tests
// compile their translations.
#include <string>

inline constexpr char kVs11Body[] = R"(dcl_position v0
dcl_texcoord1 v1
def c0, 1, -0.5, 3.25, 1e+30
nop
mov a0.x, c1.x
mov r0, v0
add r1.xy, -r0.yzzw, c[a0.x + 3]
sub r1, r0, c[a0.x].z
mad r2, r0, c1.x, -r1
mul r2.w, r0, c0
rcp r3.x, r0.w
rsq r3.y, r0.x
dp3 r4.x, r0, c0
dp4 r4.y, r0, c0
min r5, r0, r1
max r5, r0, r1
slt r6, r0, r1
sge r6, r0, r1
exp r7, r0.x
log r7, r0.y
lit r8, r0
dst r8, r0, r1
frc r9, r0
m4x4 oPos, r0, c4
m4x3 r10.xyz, r0, c4
m3x4 r10, r0, c4
m3x3 r10.xyz, r0, c4
m3x2 r11.xy, r0, c4
expp r11, r0.x
logp r11, r0.x
mov oD0, r0
mov oD1, r11
mov oT7, r10
mov oFog.x, r0.x
mov oPts.x, r0.x
)";

inline constexpr char kVs20Body[] = R"(dcl_normal v3
dcl_blendweight v2
defi i0, 3, 0, 1, 0
defb b0, true
def c0, 0.5, 0.25, 0, 1
mova a0.x, c0.x
mov r0, c[a0.x + 2]
abs r1, r0
crs r1.xyz, r0, v3
lrp r2, c0.x, r0, r1
nrm r2.xyz, v3
pow r3, r0.x, c0.y
sgn r4, r0, r1, r2
sincos r5.xy, r0.x, c1, c2
rep i0
add r0, r0, c0
endrep
loop aL, i0
add r0, r0, c[aL.x + 4]
endloop
if b0
mov r0, c0
else
mov r0, -c1_abs
endif
if !b0
endif
call l0
callnz l1, b0
)";

inline constexpr char kVsLabels[] = R"(mov oPos, r0
ret
label l0
ret
label l1
ret
)";

inline constexpr char kVs2xBody[] = R"(def c1, 1, 0, 0, 0
defi i1, 4, 0, 1, 0
setp_gt p0, v0, c0
(p0) mov r0, v0
(!p0.x) add r31, r0, c0
rep i0
breakc_lt r0.x, c0.x
breakp p0.x
break
endrep
ifc_ne r0.x, c0.y
mov r0, c0
endif
callnz l0, p0.x
)";

inline constexpr char kPs11[] = R"(ps_1_1
def c0, 1, 0.5, 0, 1
tex t0
texcoord t1
texkill t2
nop
mul_x2 r0, t0, v0
add_sat r1.xyz, t0_bx2, -v1_bias
+mov r1.w, 1-t0
sub_d2 r0.xyz, r0, c0
mad_x4 r0, t0, c7, -r1_bx2
dp3_sat r1, t0_bx2, v0_bx2
lrp r0, c0, t0, r0
cnd r0, r0.w, t0, r1
)";

inline constexpr char kPs13[] = R"(ps_1_3
def c0, 1, 0.5, 0, 1
tex t0
texcoord t3
texkill t2
mov r0, t0
add r0, r0, c0
sub r0, r0, c0
mul_d4 r0, r0, c0
mad r0, r0, c0, r1
dp3 r0, r0, c0
dp4 r1, r0, c0
lrp r0, c0, t0, r0
cnd r0, r0.w, t0, r1
cmp r0, r1, t0, c0
nop
)";

inline constexpr char kPs14[] = R"(ps_1_4
def c0, 1, 0.5, 0, 1
texcrd r0.xyz, t0
texld r1, t1
texkill t5
mul r2, r1, c0
+add r2.w, r1, c0
phase
texld r3, r0_dz
mov_x8 r0, r3
sub r0, r0, r2_x2
mad r0, r0, c0, -r1_x2
dp3 r5, r0, c0
texdepth r5
dp4 r4, r0, c0
lrp r0, c0, r3, r0
cmp r0, r0, c0, r1
cnd r0, r0, c0, r1
nop
)";

inline constexpr char kPs20Body[] = R"(dcl t0.xy
dcl v0
dcl_2d s0
dcl_cube s1
dcl_volume s15
def c0, 1, 0.5, 0, 1
texld r0, t0, s0
texldp r1, t1, s1
texldb_pp r2, t7, s15
texkill r0
add r1, r0, c0
sub r1, r0, c31
mad r1, r0, c0, v1
mul r1, r0, c0
rcp r2, r0.x
rsq r2, r0.y
dp3 r2, r0, c0
dp4 r2, r0, c0
min r2, r0, c0
max r2, r0, c0
exp r3, r0.x
log r3, r0.w
lrp r3, r0, c0, r1
frc r3, r0
m4x4 r4, r0, c0
m4x3 r4.xyz, r0, c0
m3x4 r4, r0, c0
m3x3 r4.xyz, r0, c0
m3x2 r4.xy, r0, c0
pow r5, r0.x, c0.y
crs r5.xyz, r0, c0
abs r5, -r0
nrm r11, r0
sincos r6.xy, r0.x, c1, c2
cmp r7, r0, c0, c1
dp2add r7, r0, c0, c1.x
nop
mov_sat oC0, r0
mov oC3, r1
mov oDepth, r0.x
)";

inline constexpr char kPs2xBody[] = R"(dcl_centroid t2
dcl_2d s4
defi i0, 2, 0, 1, 0
defb b0, false
def c0, 1, 0, 0, 0
texld r0, t0, s0
texldd r1, t0, s0, r0, r0
dsx r2, r0
dsy r3, r0
setp_le p0, r0, c0
(p0) add r31, r0, c0
rep i0
breakc_eq r0.x, c0.x
breakp !p0.y
break
endrep
if b0
mov r0, c0
else
call l0
endif
ifc_ge r0.x, c0.x
callnz l0, b0
endif
mov oC0, r0
ret
label l0
ret
)";

struct ShaderSampleProgram {
  std::string name;
  std::string text;
};

// Later versions run the earlier versions' programs too, so each case covers
// every instruction its version accepts.
inline const ShaderSampleProgram kShaderSamplePrograms[] = {
    {"vs_1_1", std::string("vs_1_1\n") + kVs11Body},
    {"vs_2_0", std::string("vs_2_0\n") + kVs11Body + kVs20Body + kVsLabels},
    {"vs_2_x", std::string("vs_2_x\n") + kVs11Body + kVs20Body + kVs2xBody + kVsLabels},
    {"ps_1_1", kPs11},
    {"ps_1_3", kPs13},
    {"ps_1_4", kPs14},
    {"ps_2_0", std::string("ps_2_0\n") + kPs20Body},
    {"ps_2_x", std::string("ps_2_x\n") + kPs20Body + kPs2xBody},
};


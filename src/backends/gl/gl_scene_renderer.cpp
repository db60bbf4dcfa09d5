#include "backends/gl/gl_scene_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include <glm/gtc/matrix_transform.hpp>

#include "backends/gl/gl_meshes.h"
#include "platform/particles.h"
#include "platform/scene_manager.h"

namespace ql::gl {

namespace {

// Both stages are built with the variant's defines (see kLitFragment): a software rasteriser
// sets up and interpolates every output for every triangle and pixel, a four-wide slot at a
// time, so the program passes on only what its variant reads, packed into as few slots as it
// fits, per-instance values unblended (flat).
const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iColor;
layout(location = 10) in vec4 iFlags;
uniform mat4 uViewProj;
#if defined(TEXTURED) || defined(EMISSIVE)
#define HAS_UV 1
layout(location = 2) in vec2 aUv;
layout(location = 9) in vec4 iUv;
#endif
#ifdef GLOSSY
layout(location = 12) in vec2 aSurface;
#endif
#ifdef EMISSIVE
layout(location = 11) in vec4 iEmissive;
flat out vec3 vEmissive;
#endif
#ifdef SHADOWS
uniform mat4 uLightViewProj;
out vec3 vLightPos;  // in the shadow map's texture space (its projection is orthographic)
#endif
#ifdef VERTEX_LIT
out vec4 vLight;  // rgb: the light on the surface (the sun's left out if it can be shaded), a: fog
#ifdef SHADOWS
out vec3 vSun;    // what the sun adds where nothing shades it
#endif
#ifdef PIXEL_FOG
out vec3 vFogAt;  // where the fog is worked out, pixel by pixel (vLight.a is 0)
#endif
#ifdef HAS_UV
out vec2 vUv;
#endif
#else
out vec4 vWorld;   // w: the texture's u
out vec4 vNormal;  // w: the texture's v
#ifdef CUTOUT
out vec4 vColor;
#else
out vec3 vColor;
#endif
#if defined(CUTOUT) || defined(GLOSSY)
flat out vec4 vMaterial;  // metallic, roughness, -, alpha cut-off
#endif
#endif
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos, 1.0);
  mat3 m = mat3(model);
  // Rotation times scale: dividing by the squared scale gives the inverse-transpose.
  vec3 s2 = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-8));
  vec3 normal = m * (aNormal / s2);
  vec3 color = aColor.rgb * mix(vec3(1.0), iColor.rgb, aColor.a);
#ifdef HAS_UV
  vec2 uv = aUv * iUv.zw + iUv.xy;
#endif
#ifdef SHADOWS
  vLightPos = (uLightViewProj * world).xyz * 0.5 + 0.5;
#endif
#ifdef VERTEX_LIT
  // The fragment stage's light, worked out at the corners: for what is far and small, where a
  // pixel's own would not show. No highlight: it would not either.
  vec3 n = normalize(normal);
  float diffuse = max(dot(n, -uLightDir), 0.0);
  vec3 ambient = AmbientFor(n);
#ifdef PIXEL_FOG
  float fog = 0.0;  // a long triangle reaches from clear to fogged: its pixels have theirs
  vFogAt = world.xyz;
#else
  float fog = FogAt(world.xyz);
#endif
#ifdef GLOSSY
  float metallic = clamp(aSurface.x, 0.0, 1.0);
  vec3 sky = color * (1.0 - metallic) * ambient + mix(vec3(0.04), color, metallic) * metallic * ambient;
  vec3 sun = color * (1.0 - metallic) * uLightColor * diffuse;
#else
  vec3 sky = color * ambient;
  vec3 sun = color * uLightColor * diffuse;
#endif
#ifdef SHADOWS
  vLight = vec4(sky * (1.0 - fog), fog);
  vSun = sun * (1.0 - fog);
  vLightPos.z -= 0.0015 + 0.004 * (1.0 - diffuse);  // the receiver's depth bias, as below
#else
  vLight = vec4((sky + sun) * (1.0 - fog), fog);
#endif
#ifdef HAS_UV
  vUv = uv;
#endif
#else
  vWorld = vec4(world.xyz, 0.0);
  vNormal = vec4(normal, 0.0);
#ifdef HAS_UV
  vWorld.w = uv.x;
  vNormal.w = uv.y;
#endif
#ifdef CUTOUT
  vColor = vec4(color, iColor.a);
#else
  vColor = color;
#endif
#if defined(CUTOUT) || defined(GLOSSY)
  vMaterial = vec4(0.0, 1.0, 0.0, iFlags.w);
#ifdef GLOSSY
  vMaterial.xy = aSurface;
#endif
#endif
#endif
#ifdef EMISSIVE
  vEmissive = iEmissive.rgb;
#endif
  gl_Position = uViewProj * world;
}
)";

// Lambert diffuse and a normalised Blinn-Phong highlight standing in for the metal-roughness
// model, a sky-and-ground ambient, fog, then a tone curve that leaves ordinary colours as they
// are and rolls highlights (the sun's glint, lamps) off smoothly instead of clipping them.
const char* kToneMap = R"(
vec3 ToneMap(vec3 c) {
  const float knee = 0.8;
  vec3 over = max(c - knee, 0.0);
  return min(c, vec3(knee)) + (1.0 - knee) * over / (over + (1.0 - knee));
}
)";

// The sun, the sky-and-ground ambient and the fog, as every lit program (and stage) has them.
const char* kSunAndSky = R"(
uniform vec3 uLightDir;  // the way the sun's light travels
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFog;  // where the fog starts and where it is whole
vec3 AmbientFor(vec3 n) { return mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5); }
float FogAt(vec3 world) {
  float f = clamp((distance(world, uEye) - uFog.x) / max(uFog.y - uFog.x, 1.0), 0.0, 1.0);
  return f * f;
}
)";

// Built in variants (the defines below) rather than with branches on uniforms: a software
// rasteriser runs both sides of a branch for every pixel, so work a draw does not need has to be
// left out of its program. SHADOWS: 1 hard, 2 soft, 3 softer (four filtered taps). VERTEX_LIT:
// the light comes worked out from the corners (opaque, one-sided surfaces only).
const char* kLitFragment = R"(
#ifdef VERTEX_LIT
in vec4 vLight;
#ifdef SHADOWS
in vec3 vSun;
#endif
#ifdef PIXEL_FOG
in vec3 vFogAt;
#endif
#if defined(TEXTURED) || defined(EMISSIVE)
in vec2 vUv;
#endif
#else
in vec4 vWorld;
in vec4 vNormal;
#ifdef CUTOUT
in vec4 vColor;
#else
in vec3 vColor;
#endif
#if defined(CUTOUT) || defined(GLOSSY)
flat in vec4 vMaterial;  // metallic, roughness, -, alpha cut-off
#endif
#endif
#ifdef TEXTURED
uniform sampler2D uTexture;
#endif
#ifdef EMISSIVE
flat in vec3 vEmissive;
uniform sampler2D uEmissiveMap;
#endif
#ifdef SHADOWS
in vec3 vLightPos;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform float uShadowTexel;
#endif
out vec4 fragColor;

#ifdef SHADOWS
// How much of the sun reaches a point whose depth toward the light, biased, is `ref`.
float Shadow(float ref) {
  vec3 p = vLightPos;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
#if SHADOWS < 3
  // Hard: one texel (nearest filtering); soft: the four nearest, filtered (linear).
  return texture(uShadowMap, vec3(p.xy, ref));
#else
  // Soft: four bilinear comparisons a texel off each way cover a 4x4 texel footprint smoothly,
  // at a quarter of the cost of sampling all sixteen.
  float sum = texture(uShadowMap, vec3(p.xy + vec2(-1.0, -1.0) * uShadowTexel, ref));
  sum += texture(uShadowMap, vec3(p.xy + vec2(1.0, -1.0) * uShadowTexel, ref));
  sum += texture(uShadowMap, vec3(p.xy + vec2(-1.0, 1.0) * uShadowTexel, ref));
  sum += texture(uShadowMap, vec3(p.xy + vec2(1.0, 1.0) * uShadowTexel, ref));
  return sum * 0.25;
#endif
}
#endif

#ifdef VERTEX_LIT
void main() {
  vec3 albedo = vec3(1.0);
#ifdef TEXTURED
  albedo = texture(uTexture, vUv).rgb;
#endif
#ifdef SHADOWS
  vec3 color = albedo * (vLight.rgb + vSun * mix(1.0, Shadow(vLightPos.z), uShadowStrength));
#else
  vec3 color = albedo * vLight.rgb;
#endif
#ifdef EMISSIVE
  color += vEmissive * texture(uEmissiveMap, vUv).rgb * (1.0 - vLight.a);
#endif
#ifdef PIXEL_FOG
  fragColor = vec4(ToneMap(mix(color, uFogColor, FogAt(vFogAt))), 1.0);
#else
  fragColor = vec4(ToneMap(color + uFogColor * vLight.a), 1.0);
#endif
}
#else
void main() {
#if defined(TEXTURED) || defined(EMISSIVE)
  vec2 uv = vec2(vWorld.w, vNormal.w);
#endif
#ifdef CUTOUT
  vec4 albedo = vColor;
#else
  vec4 albedo = vec4(vColor, 1.0);
#endif
#ifdef TEXTURED
  albedo *= texture(uTexture, uv);
#endif
#ifdef CUTOUT
  if (albedo.a < vMaterial.w) discard;
#else
  // Without a discard the rasteriser may test depth before shading: hidden surfaces cost little.
  albedo.a = 1.0;
#endif
  vec3 n = normalize(vNormal.xyz);
#ifdef DOUBLE_SIDED
  if (!gl_FrontFacing) n = -n;
#endif
  vec3 l = -uLightDir;
  float diffuse = max(dot(n, l), 0.0);
#ifdef SHADOWS
  float lit = mix(1.0, Shadow(vLightPos.z - (0.0015 + 0.004 * (1.0 - diffuse))), uShadowStrength);
#else
  float lit = 1.0;
#endif
  vec3 ambient = AmbientFor(n);
#ifdef GLOSSY
  float metallic = clamp(vMaterial.x, 0.0, 1.0);
  float rough = clamp(vMaterial.y, 0.05, 1.0);
  vec3 v = normalize(uEye - vWorld.xyz);
  vec3 color = albedo.rgb * (1.0 - metallic) * (ambient + uLightColor * diffuse * lit);
  vec3 f0 = mix(vec3(0.04), albedo.rgb, metallic);
  vec3 h = normalize(l + v);
  float a2 = rough * rough * rough * rough;
  float shininess = 2.0 / a2 - 2.0;
  float vh = 1.0 - max(dot(v, h), 0.0);
  vec3 fresnel = f0 + (1.0 - f0) * (vh * vh * vh * vh * vh);
  float gloss = smoothstep(1.0, 0.7, rough);
  vec3 specular = fresnel * gloss * pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.13 * diffuse;
  color += specular * uLightColor * lit + f0 * metallic * ambient;
#else
  vec3 color = albedo.rgb * (ambient + uLightColor * diffuse * lit);
#endif
#ifdef EMISSIVE
  color += vEmissive * texture(uEmissiveMap, uv).rgb;
#endif
  fragColor = vec4(ToneMap(mix(color, uFogColor, FogAt(vWorld.xyz))), albedo.a);
}
#endif
)";

// Uses the lit shader's locations, so both passes share each mesh's vertex array. uViewProj
// receives the light's matrix here.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0); }
)";

// The colour goes nowhere, as the shadow framebuffer has its draw buffer set to none.
const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: it fills only what the world left empty
}
)";

const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProj;
uniform vec3 uEye;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
out vec4 fragColor;
void main() {
  vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uEye);
  vec3 sky = mix(uHorizon, uZenith, pow(clamp(dir.y, 0.0, 1.0), 0.6));
  vec3 color = dir.y >= 0.0 ? sky : mix(uHorizon, uGround, clamp(-dir.y * 4.0, 0.0, 1.0));
  float sun = max(dot(dir, -uSunDir), 0.0);
  color += vec3(1.0, 0.9, 0.7) * (pow(sun, 600.0) * 2.0 + pow(sun, 12.0) * 0.25);
  fragColor = vec4(ToneMap(color), 1.0);
}
)";

// A far card (or box) is made by drawing its model from the side, straight on, into two
// pictures: the colour and the normal (as 0..1), each with the coverage in alpha. A metal's
// colour is what it shows under the sky (its highlight is lost at that size).
const char* kCardBakeVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 12) in vec2 aSurface;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform vec4 uTint;
out vec3 vNormal;
out vec3 vColor;
out vec2 vUv;
out float vSunShare;
void main() {
  vNormal = mat3(uModel) * aNormal;
  vec3 color = aColor.rgb * mix(vec3(1.0), uTint.rgb, aColor.a);
  float metallic = clamp(aSurface.x, 0.0, 1.0);
  vColor = color * (1.0 - metallic) + mix(vec3(0.04), color, metallic) * metallic;
  vSunShare = 1.0 - metallic;
  vUv = aUv;
  gl_Position = uViewProj * uModel * vec4(aPos, 1.0);
}
)";

const char* kCardBakeFragment = R"(
in vec3 vNormal;
in vec3 vColor;
in vec2 vUv;
in float vSunShare;
uniform sampler2D uTexture;
layout(location = 0) out vec4 albedo;
layout(location = 1) out vec4 normal;  // a: how much of the sun's light it takes (a metal none)
void main() {
  albedo = vec4(vColor * texture(uTexture, vUv).rgb, 1.0);
  normal = vec4(normalize(vNormal) * 0.5 + 0.5, vSunShare);
}
)";

// A texel of a far picture (a card's or a box's) lit as its model would be: its colour and its
// normal, both times the coverage, the normal turned from the picture's frame to the world's.
const char* kLitPicture = R"(
vec4 LitPicture(vec4 albedo, vec4 normal, mat3 turn, vec3 tint, vec3 world) {
  normal /= albedo.a;
  vec3 n = normalize(turn * (normal.xyz * 2.0 - 1.0));
  float diffuse = max(dot(n, -uLightDir), 0.0) * normal.a;
  vec3 color = albedo.rgb / albedo.a * tint * (AmbientFor(n) + uLightColor * diffuse);
  return vec4(ToneMap(mix(color, uFogColor, FogAt(world))), 1.0);
}
)";

// Turned about the upright to face the eye: the picture's right (the model's +x when it was
// drawn) to the eye's right, its front (+z) toward the eye.
const char* kCardVertex = R"(
layout(location = 0) in vec4 iCenter;  // xyz; w: half the width
layout(location = 1) in vec4 iSize;    // x: half the height; yzw: the renderer's tint
uniform mat4 uViewProj;
uniform vec3 uEye;
out vec2 vUv;
out vec3 vWorld;
flat out vec2 vToward;  // the card's front, across the ground
flat out vec3 vTint;
void main() {
  int i = gl_VertexID;
  vec2 c = vec2((i == 1 || i == 2 || i == 4) ? 1.0 : -1.0, (i == 2 || i == 4 || i == 5) ? 1.0 : -1.0);
  vec2 d = uEye.xz - iCenter.xz;
  d = dot(d, d) > 1e-8 ? normalize(d) : vec2(0.0, 1.0);
  vec3 right = vec3(d.y, 0.0, -d.x);
  vec3 world = iCenter.xyz + right * (c.x * iCenter.w) + vec3(0.0, c.y * iSize.x, 0.0);
  vUv = c * 0.5 + 0.5;
  vWorld = world;
  vToward = d;
  vTint = iSize.yzw;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* kCardFragment = R"(
in vec2 vUv;
in vec3 vWorld;
flat in vec2 vToward;
flat in vec3 vTint;
uniform sampler2D uAlbedo;
uniform sampler2D uNormals;
out vec4 fragColor;
void main() {
  vec4 albedo = texture(uAlbedo, vUv);
  if (albedo.a < 0.5) discard;
  mat3 turn = mat3(vec3(vToward.y, 0.0, -vToward.x), vec3(0.0, 1.0, 0.0), vec3(vToward.x, 0.0, vToward.y));
  fragColor = LitPicture(albedo, texture(uNormals, vUv), turn, vTint, vWorld);
}
)";

// A far box: its corners from the box (0..1 along each side) and the face's picture (xy, the
// layer in z) from a fixed mesh, placed by the renderer's matrix per instance. It is drawn in
// two spans: its walls up to the lid, and the lid, which its pictures cover whole and which are
// drawn without cutting out (so that what nearer things hide is never shaded); then what stands
// above the lid (gables, parapets), cut out of the pictures.
const char* kBoxVertex = R"(
layout(location = 0) in vec3 aCorner;
layout(location = 1) in vec3 aPicture;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec4 iTint;
uniform mat4 uViewProj;
uniform vec3 uMin;
uniform vec3 uSize;
uniform float uLid;   // the top face's height, as a share of the box's
uniform vec2 uSpan;   // the share of the box's height the sides are drawn over
out vec3 vPicture;
out vec3 vWorld;
flat out vec3 vAxisX;
flat out vec3 vAxisY;
flat out vec3 vAxisZ;
flat out vec3 vTint;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  bool lid = aPicture.z > 3.5;
  float y = lid ? uLid : mix(uSpan.x, uSpan.y, aCorner.y);
  vec4 world = model * vec4(uMin + vec3(aCorner.x, y, aCorner.z) * uSize, 1.0);
  vPicture = vec3(aPicture.x, lid ? aPicture.y : y, aPicture.z);
  vWorld = world.xyz;
  vAxisX = normalize(iModel0.xyz);
  vAxisY = normalize(iModel1.xyz);
  vAxisZ = normalize(iModel2.xyz);
  vTint = iTint.rgb;
  gl_Position = uViewProj * world;
}
)";

const char* kBoxFragment = R"(
#ifdef GL_ES
precision highp sampler2DArray;
#endif
in vec3 vPicture;
in vec3 vWorld;
flat in vec3 vAxisX;
flat in vec3 vAxisY;
flat in vec3 vAxisZ;
flat in vec3 vTint;
uniform sampler2DArray uAlbedo;
uniform sampler2DArray uNormals;
out vec4 fragColor;
void main() {
  vec4 albedo = texture(uAlbedo, vPicture);
#ifdef CUTOUT
  if (albedo.a < 0.5) discard;
#else
  albedo.a = max(albedo.a, 1.0 / 255.0);
#endif
  fragColor = LitPicture(albedo, texture(uNormals, vPicture), mat3(vAxisX, vAxisY, vAxisZ), vTint, vWorld);
}
)";

const char* kParticleVertex = R"(
layout(location = 0) in vec4 iPositionSize;
layout(location = 1) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uEye;
uniform vec2 uFog;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
  // Two triangles from the vertex number alone: corners (-1,-1) .. (1,1).
  int i = gl_VertexID;
  vec2 c = vec2((i == 1 || i == 2 || i == 4) ? 1.0 : -1.0, (i == 2 || i == 4 || i == 5) ? 1.0 : -1.0);
  vec3 world = iPositionSize.xyz + (uRight * c.x + uUp * c.y) * (iPositionSize.w * 0.5);
  vCorner = c;
  vColor = iColor;
  vFog = clamp((distance(world, uEye) - uFog.x) / max(uFog.y - uFog.x, 1.0), 0.0, 1.0);
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in float vFog;
uniform vec3 uFogColor;
uniform int uGlow;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  float a = vColor.a * (1.0 - smoothstep(0.35, 1.0, r));
  if (uGlow == 1) {
    // Added light fades with distance instead of turning the colour of fog.
    fragColor = vec4(ToneMap(vColor.rgb) * a * (1.0 - vFog * vFog), 1.0);
  } else {
    fragColor = vec4(ToneMap(mix(vColor.rgb, uFogColor, vFog * vFog)), a);
  }
}
)";

// The horizon is a paler form of the camera's background, and fog takes that colour so that
// the far world fades into the sky.
glm::vec3 HorizonOf(const glm::vec4& background) { return glm::mix(glm::vec3(background), glm::vec3(0.85f, 0.88f, 0.9f), 0.55f); }

// Whether a box lies at least partly inside the clip volume of `viewProj`.
bool InFrustum(const glm::mat4& viewProj, const Bounds& b) {
  // One counter per clip plane. A box is rejected only when all eight corners lie beyond the same
  // plane, so a large box around the camera is kept, and some boxes near the frustum's corners
  // pass though unseen. Comparing with w instead of dividing by it keeps corners behind the eye
  // from flipping over.
  int outside[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    glm::vec4 p = viewProj * glm::vec4((i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z, 1.0f);
    outside[0] += p.x < -p.w;
    outside[1] += p.x > p.w;
    outside[2] += p.y < -p.w;
    outside[3] += p.y > p.w;
    outside[4] += p.z < -p.w;
    outside[5] += p.z > p.w;
  }
  for (int o : outside)
    if (o == 8) return false;
  return true;
}

// The fog starts at this share of the view's depth and is whole at its end.
constexpr float kFogStart = 0.45f;

// The faces of a far box, each pictured from outside along its normal with `right` and `up`
// the picture's (right-handed: right x up is the normal, so each face winds as models do).
struct BoxFace {
  glm::vec3 normal, right, up;
};
constexpr BoxFace kBoxFaceViews[] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
};

// What drawing a far picture changes in the GL's state, put back as it was when it goes.
class KeptDrawState {
 public:
  KeptDrawState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
  }
  ~KeptDrawState() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(fbo_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    for (auto [cap, on] : {std::pair{GL_DEPTH_TEST, depthTest_}, {GL_CULL_FACE, culling_}, {GL_BLEND, blending_}})
      on ? glEnable(cap) : glDisable(cap);
  }
  KeptDrawState(const KeptDrawState&) = delete;
  KeptDrawState& operator=(const KeptDrawState&) = delete;

 private:
  GLint fbo_ = 0, viewport_[4] = {};
  bool depthTest_ = glIsEnabled(GL_DEPTH_TEST), culling_ = glIsEnabled(GL_CULL_FACE), blending_ = glIsEnabled(GL_BLEND);
};

// Empty RGBA layers to draw the faces of a far box into, mipmapped once drawn.
GLuint NewPictureLayers(int width, int height, int layers) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D_ARRAY, t);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, width, height, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  return t;
}

// The longest edge of a mesh's triangles.
float LongestEdge(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices) {
  float longest2 = 0.0f;
  for (size_t t = 0; t + 2 < indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      const glm::vec3 d = vertices[indices[t + e]].position - vertices[indices[t + (e + 1) % 3]].position;
      longest2 = std::max(longest2, glm::dot(d, d));
    }
  return std::sqrt(longest2);
}

// Far wider than it is tall: ground, roads, pavements, markings, a terrain's gentle hills.
bool IsFlat(const Bounds& b) {
  const glm::vec3 size = b.size();
  return size.y < 0.05f * std::max(size.x, size.z);
}

// About how many pixels a box's bounding sphere covers across the view: a coin far down the
// road, a lamp post seen from the minimap's height.
float PixelsAcross(const View& view, const Bounds& b) {
  const float radius = glm::length(b.size()) * 0.5f;
  const float scale = view.projection[1][1] * 0.5f * view.heightPixels;  // pixels per unit at distance 1
  if (view.projection[3][3] == 1.0f) return 2.0f * radius * scale;  // orthographic
  const float distance = std::max(glm::distance(b.center(), view.eye), 1e-3f);
  return 2.0f * radius * scale / distance;
}

// Goes depth-first, parents before children. The first enabled directional light wins, and the
// test of `found` on entry ends the rest of the search. An inactive object hides its whole
// subtree.
void FindLightIn(const GameObject& o, const Light*& found) {
  if (found || !o.activeInHierarchy()) return;
  if (Ref<Light> l = o.GetComponent<Light>(); l && l->enabled() && l->type == LightType::Directional) {
    found = l.get();
    return;
  }
  for (size_t i = 0; i < o.childCount(); ++i) FindLightIn(*o.childPtr(i), found);
}

}  // namespace

namespace {
double ClockNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void PassClock::Start() {
  for (double& s : seconds) s = 0.0;
  for (double& s : cpuSeconds) s = 0.0;
  into = Pass::Count;
  glFinish();
  since = ClockNow();
  cpuSince = CpuNow();
}

void PassClock::Mark(Pass pass) {
  glFinish();
  const double now = ClockNow(), cpu = CpuNow();
  const int p = static_cast<int>(into == Pass::Count ? pass : into);
  seconds[p] += now - since;
  cpuSeconds[p] += cpu - cpuSince;
  since = now;
  cpuSince = cpu;
}

View CameraView(const Camera& camera, float aspect, float drawDistance) {
  View v;
  const Transform& t = camera.transform();
  v.eye = t.position();
  // The world turns about +Y with +Z ahead and +X to the right; the GL view looks down -Z, so
  // the camera's forward axis is flipped on the way in.
  glm::mat4 world = glm::translate(glm::mat4(1.0f), v.eye) * glm::mat4_cast(t.rotation());
  v.view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
  const float nearPlane = std::max(camera.nearClipPlane, 0.01f);
  // The quality level's draw distance can only shorten the camera's own: 1000 with a limit of 150
  // gives 150. Far stays at least 0.1 beyond near, because equal planes would divide by zero in
  // the projection.
  v.farDistance = std::max(std::min(camera.farClipPlane, drawDistance), nearPlane + 0.1f);
  v.projection = glm::perspective(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 170.0f)), aspect, nearPlane, v.farDistance);
  v.background = camera.backgroundColor;
  return v;
}

SceneRenderer::~SceneRenderer() {
  for (GpuMesh& m : meshes_) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
  }
  if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
  if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
  if (particleVao_) glDeleteVertexArrays(1, &particleVao_);
  if (particleBuffer_) glDeleteBuffers(1, &particleBuffer_);
  if (cardVao_) glDeleteVertexArrays(1, &cardVao_);
  if (cardBuffer_) glDeleteBuffers(1, &cardBuffer_);
  if (cardFbo_) glDeleteFramebuffers(1, &cardFbo_);
  if (cardDepth_) glDeleteRenderbuffers(1, &cardDepth_);
  for (const FarCard& c : cards_) {
    glDeleteTextures(1, &c.albedo);
    glDeleteTextures(1, &c.normals);
  }
  if (boxVao_) glDeleteVertexArrays(1, &boxVao_);
  for (GLuint b : {boxCorners_, boxIndices_, boxBuffer_})
    if (b) glDeleteBuffers(1, &b);
  for (const FarBox& b : boxes_) {
    glDeleteTextures(1, &b.albedo);
    glDeleteTextures(1, &b.normals);
  }
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowCacheDepth_) glDeleteRenderbuffers(1, &shadowCacheDepth_);
  if (shadowCacheFbo_) glDeleteFramebuffers(1, &shadowCacheFbo_);
}

bool SceneRenderer::Init() {
  if (!LitProgram(0) || !depth_.Build("depth", kDepthVertex, kDepthFragment) || !sky_.Build("sky", kSkyVertex, std::string(kToneMap) + kSkyFragment) ||
      !particle_.Build("particle", kParticleVertex, std::string(kToneMap) + kParticleFragment) ||
      !card_.Build("far card", kCardVertex, std::string(kToneMap) + kSunAndSky + kLitPicture + kCardFragment) ||
      !cardBake_.Build("far card bake", kCardBakeVertex, kCardBakeFragment) || !box_.Build("far box", kBoxVertex, std::string(kToneMap) + kSunAndSky + kLitPicture + kBoxFragment) ||
      !boxCutout_.Build("far box cut out", kBoxVertex, std::string("#define CUTOUT 1\n") + kToneMap + kSunAndSky + kLitPicture + kBoxFragment))
    return false;
  // Particles and far cards alike: one Sprite per instance, a quad each.
  auto spriteVao = [](GLuint& vao, GLuint& buffer) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (GLuint loc = 0; loc < 2; ++loc) {
      glEnableVertexAttribArray(loc);
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite), reinterpret_cast<void*>(sizeof(glm::vec4) * loc));
      glVertexAttribDivisor(loc, 1);
    }
  };
  spriteVao(particleVao_, particleBuffer_);
  spriteVao(cardVao_, cardBuffer_);
  MakeBoxMesh();
  glBindVertexArray(0);
  glGenBuffers(1, &instanceBuffer_);
  // The built-in shapes take the first slots, in MeshKind order.
  for (int k = 0; k < kMeshKindCount; ++k) {
    MeshData data = BuildMesh(static_cast<MeshKind>(k));
    Upload(data.vertices, data.indices, false);
  }
  glGenVertexArrays(1, &skyVao_);
  return true;
}

int SceneRenderer::Upload(std::vector<MeshVertex> vertices, const std::vector<uint32_t>& indices, bool simplify) {
  return Upload(std::move(vertices), std::vector<std::vector<uint32_t>>{indices}, simplify, false);
}

int SceneRenderer::Upload(std::vector<MeshVertex> vertices, const std::vector<std::vector<uint32_t>>& parts, bool simplify, bool splitClosed) {
  GpuMesh m;
  std::vector<std::vector<uint32_t>> levels(1);
  for (const std::vector<uint32_t>& part : parts) levels[0].insert(levels[0].end(), part.begin(), part.end());
  if (simplify)
    for (std::vector<uint32_t>& level : SimplerLevels(vertices, parts)) levels.push_back(std::move(level));
  // Each level split after it is simplified (the simplifier works best on the whole): its
  // closed pieces first, then the rest (see SplitClosed).
  // Solids are sought part by part (each part its own corners), so that parts that touch stay
  // solids; corners a simpler level made of its own are a part of their own.
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> partOf;
  if (splitClosed) {
    for (const MeshVertex& v : vertices) positions.push_back(v.position);
    partOf.assign(vertices.size(), static_cast<uint32_t>(parts.size()));
    for (size_t k = 0; k < parts.size(); ++k)
      for (uint32_t i : parts[k]) partOf[i] = static_cast<uint32_t>(k);
  }
  std::vector<uint32_t> all, closed, open;
  for (const std::vector<uint32_t>& level : levels) {
    if (level.empty() && !m.lods.empty()) {  // the one before serves as well
      m.lods.push_back(m.lods.back());
      if (splitClosed) m.openLods.push_back(m.openLods.back());
      continue;
    }
    if (!splitClosed) {
      m.lods.push_back({static_cast<GLsizei>(all.size()), static_cast<GLsizei>(level.size())});
      all.insert(all.end(), level.begin(), level.end());
      continue;
    }
    SplitClosed(positions, level, closed, open, &partOf);
    m.lods.push_back({static_cast<GLsizei>(all.size()), static_cast<GLsizei>(closed.size())});
    all.insert(all.end(), closed.begin(), closed.end());
    m.openLods.push_back({static_cast<GLsizei>(all.size()), static_cast<GLsizei>(open.size())});
    all.insert(all.end(), open.begin(), open.end());
  }
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (const MeshVertex& v : vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  m.radius = vertices.empty() ? 0.0f : glm::length(hi - lo) * 0.5f;
  m.longestEdge = LongestEdge(vertices, levels[0]);
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ibo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, color)));
  glEnableVertexAttribArray(12);
  glVertexAttribPointer(12, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, surface)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(uint32_t)), all.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  for (int i = 0; i < kInstanceVectors; ++i) {
    const GLuint loc = static_cast<GLuint>(4 + i);
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(sizeof(glm::vec4) * static_cast<size_t>(i)));
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  meshes_.push_back(std::move(m));
  return static_cast<int>(meshes_.size() - 1);
}

int SceneRenderer::MeshSlotOf(const std::shared_ptr<const Model>& model, int mesh, int primitive) {
  const auto key = std::make_tuple(model.get(), mesh, primitive);
  if (auto it = modelMeshes_.find(key); it != modelMeshes_.end()) return it->second;
  const ModelPrimitive& p = model->meshes[static_cast<size_t>(mesh)].primitives[static_cast<size_t>(primitive)];
  static const ModelMaterial kDefault{};
  const ModelMaterial& mat = p.material >= 0 ? model->materials[static_cast<size_t>(p.material)] : kDefault;
  std::vector<MeshVertex> vertices;
  vertices.reserve(p.vertices.size());
  // Alpha 1: the material colour (the instance's) multiplies the vertex colour throughout.
  for (const ModelVertex& v : p.vertices)
    vertices.push_back({v.position, v.normal, v.uv, glm::vec4(glm::vec3(v.color), 1.0f), {mat.metallic, mat.roughness}});
  std::vector<std::vector<uint32_t>> parts{p.indices};
  if (mat.baseColorTexture < 0 && mat.emissiveTexture < 0) ShareUntexturedCorners(vertices, parts);
  const int slot = Upload(std::move(vertices), parts, true, false);
  if (std::find(keptModels_.begin(), keptModels_.end(), model) == keptModels_.end()) keptModels_.push_back(model);
  modelMeshes_.emplace(key, slot);
  return slot;
}

void SceneRenderer::BeginFrame(const QualitySettings& quality) {
  // Stored first, because FindLight reads the shadow map size from it.
  quality_ = quality;
  GatherItems();
  FindLight();
}

const SceneRenderer::BakedModel& SceneRenderer::Bake(const ModelRenderer& r) {
  std::string choice = r.node;
  for (const std::string& h : r.hideNodes) choice += "\n" + h;
  const auto key = std::make_pair(r.model.get(), std::move(choice));
  if (auto it = baked_.find(key); it != baked_.end()) return it->second;
  const Model& model = *r.model;
  static const ModelMaterial kDefault{};
  struct Merged {
    std::vector<MeshVertex> vertices;
    std::vector<std::vector<uint32_t>> parts;  // a primitive each, simplified on its own
    bool glossy = false;
  };
  // Primitives placed in the renderer's frame, with `color` (and gloss) in their vertices.
  auto append = [](Merged& into, const ModelPrimitive& prim, const std::vector<uint32_t>& indices, const glm::mat4& placement,
                   const glm::vec3& color, const ModelMaterial& mat) {
    if (indices.empty()) return;
    const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(placement)));
    const uint32_t base = static_cast<uint32_t>(into.vertices.size());
    for (const ModelVertex& v : prim.vertices)
      into.vertices.push_back({glm::vec3(placement * glm::vec4(v.position, 1.0f)), glm::normalize(normals * v.normal), v.uv,
                               glm::vec4(glm::vec3(v.color) * color, 1.0f), {mat.metallic, mat.roughness}});
    into.parts.emplace_back();
    for (uint32_t i : indices) into.parts.back().push_back(base + i);
  };
  BakedModel baked;
  std::map<std::pair<int, bool>, Merged> merged;  // by picture and two-sidedness
  Merged shadow;
  for (const ModelPart& part : r.parts()) {
    const ModelMesh& mesh = model.meshes[static_cast<size_t>(part.mesh)];
    for (size_t k = 0; k < mesh.primitives.size(); ++k) {
      const ModelPrimitive& prim = mesh.primitives[k];
      if (prim.indices.empty()) continue;
      const ModelMaterial& mat = prim.material >= 0 ? model.materials[static_cast<size_t>(prim.material)] : kDefault;
      const bool glossy = mat.metallic > 0.0f || mat.roughness < 1.0f;
      const bool glows = mat.emissive != glm::vec3(0.0f);
      if (mat.alpha != ModelAlpha::Blend && mat.baseColor.a >= 0.999f) append(shadow, prim, prim.indices, part.matrix, glm::vec3(1.0f), mat);
      if (mat.alpha == ModelAlpha::Opaque && mat.baseColor.a >= 0.999f && !glows) {
        Merged& m = merged[{mat.baseColorTexture, mat.doubleSided}];
        append(m, prim, prim.indices, part.matrix, glm::vec3(mat.baseColor), mat);
        m.glossy = m.glossy || glossy;
        continue;
      }
      ModelPiece piece;
      piece.mesh = MeshSlotOf(r.model, part.mesh, static_cast<int>(k));
      piece.placement = part.matrix;
      piece.texture = mat.baseColorTexture >= 0 ? textures_.Get(model, mat.baseColorTexture) : textures_.white();
      piece.emissiveTexture = mat.emissiveTexture >= 0 ? textures_.Get(model, mat.emissiveTexture) : textures_.white();
      piece.color = mat.baseColor;
      piece.emissive = mat.emissive;
      piece.alphaCutoff = mat.alpha == ModelAlpha::Mask ? mat.alphaCutoff : 0.02f;
      piece.blend = mat.alpha == ModelAlpha::Blend;
      piece.doubleSided = mat.doubleSided;
      piece.variant = (mat.alpha == ModelAlpha::Mask ? kCutout : 0) | (glossy ? kGlossy : 0) | (glows ? kEmissive : 0) |
                      (piece.texture != textures_.white() ? kTextured : 0) | (mat.doubleSided ? kDoubleSided : 0);
      baked.pieces.push_back(piece);
    }
  }
  for (auto& [look, m] : merged) {
    // Two-sided or not, the backs of what shuts a volume in are never seen from outside it: a
    // two-sided mesh is drawn as two halves, what is closed one-sided and only the rest both
    // ways (a rasteriser on the CPU pays for every back).
    ModelPiece piece;
    if (look.first < 0) ShareUntexturedCorners(m.vertices, m.parts);
    piece.mesh = Upload(std::move(m.vertices), m.parts, true, look.second);
    piece.texture = look.first >= 0 ? textures_.Get(model, look.first) : textures_.white();
    piece.emissiveTexture = textures_.white();
    const bool glossy = m.glossy;  // (a structured binding is not for lambdas to capture)
    auto add = [&](bool openHalf) {
      ModelPiece half = piece;
      half.openHalf = openHalf;
      half.doubleSided = openHalf;
      half.variant = (glossy ? kGlossy : 0) | (piece.texture != textures_.white() ? kTextured : 0) | (openHalf ? kDoubleSided : 0);
      baked.pieces.push_back(half);
    };
    // A half empty near may hold a far level (a closed crown simplified into an open one).
    auto holds = [](const std::vector<Lod>& lods) {
      return std::any_of(lods.begin(), lods.end(), [](const Lod& l) { return l.count > 0; });
    };
    const GpuMesh& uploaded = meshes_[static_cast<size_t>(piece.mesh)];
    if (holds(uploaded.lods)) add(false);
    if (holds(uploaded.openLods)) add(true);
  }
  baked.walls = WallBox(shadow.vertices, shadow.parts, r.localBounds());
  baked.roof = RoofHeight(shadow.vertices, shadow.parts, baked.walls);
  if (!shadow.parts.empty()) baked.shadowMesh = Upload(std::move(shadow.vertices), shadow.parts, true, false);
  if (std::find(keptModels_.begin(), keptModels_.end(), r.model) == keptModels_.end()) keptModels_.push_back(r.model);
  return baked_.emplace(key, std::move(baked)).first->second;
}

void SceneRenderer::AddModelItems(const ModelRenderer& r, const Bounds& bounds) {
  const BakedModel& baked = Bake(r);
  const glm::mat4 world = r.transform().localToWorldMatrix();
  Track* track = TrackOf(r, world, r.tint, &baked);
  const bool ground = IsFlat(bounds);
  if (r.farCard && !baked.cardTried) {
    baked.cardTried = true;
    baked.card = MakeFarCard(baked, r.localBounds());
  }
  const int card = r.farCard ? baked.card : -1;
  if (r.farBox && !baked.boxTried) {
    baked.boxTried = true;
    baked.box = MakeFarBox(baked, r.localBounds());
  }
  // A see-through renderer is drawn as itself: its box would hide what is behind it.
  const int box = r.farBox && r.tint.a >= 0.999f ? baked.box : -1;
  glm::vec4 cardAt(0.0f), cardSize(0.0f);
  if (card >= 0) {
    const FarCard& c = cards_[static_cast<size_t>(card)];
    const float across = glm::length(glm::vec3(world[0])), up = glm::length(glm::vec3(world[1]));
    cardAt = glm::vec4(glm::vec3(world * glm::vec4(c.center, 1.0f)), c.half.x * across);
    cardSize = glm::vec4(c.half.y * up, glm::vec3(r.tint));
  }
  for (const ModelPiece& piece : baked.pieces) {
    Item item{};
    item.mesh = piece.mesh;
    item.texture = piece.texture;
    item.emissiveTexture = piece.emissiveTexture;
    const glm::vec4 color = piece.color * r.tint;
    if (color.a <= 0.0f && piece.blend) continue;
    item.instance.model = world * piece.placement;
    item.instance.color = color;
    item.instance.uvTransform = {0, 0, 1, 1};
    item.instance.flags = {0.0f, 0.0f, 0.0f, piece.alphaCutoff};
    item.instance.emissive = glm::vec4(piece.emissive, 0.0f);
    item.transparent = piece.blend || color.a < 0.999f;
    item.variant = piece.variant | (item.transparent ? kCutout : 0) | (r.receiveShadows ? kReceivesShadows : 0);
    item.doubleSided = piece.doubleSided;
    item.openHalf = piece.openHalf;
    item.bounds = bounds;
    item.ground = ground;
    item.track = track;
    item.card = card;
    item.cardAt = cardAt;
    item.cardSize = cardSize;
    item.box = box;
    items_.push_back(item);
  }
  if (r.castShadows && r.tint.a >= 0.999f && baked.shadowMesh >= 0) {
    Item caster{};
    caster.mesh = baked.shadowMesh;
    caster.instance.model = world;
    caster.bounds = bounds;
    caster.ground = ground;
    caster.track = track;
    casters_.push_back(caster);
  }
}

SceneRenderer::Track* SceneRenderer::TrackOf(const Renderer& r, const glm::mat4& world, const glm::vec4& tint, const void* look) {
  Track& t = tracks_[&r];
  const bool same = t.seenIn != 0 && t.world == world && t.tint == tint && t.look == look;
  if (!same) {
    spoiledCaches_ |= t.caches;
    t.caches = 0;
    t.world = world;
    t.tint = tint;
    t.look = look;
    t.stillFrames = 0;
  } else if (t.seenIn != frame_) {
    ++t.stillFrames;
  }
  t.seenIn = frame_;
  return &t;
}

void SceneRenderer::ForgetGoneTracks() {
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    if (it->second.seenIn == frame_) {
      ++it;
      continue;
    }
    spoiledCaches_ |= it->second.caches;
    it = tracks_.erase(it);
  }
}

void SceneRenderer::FillCache(unsigned bit, const std::vector<const Item*>& members) {
  for (auto& [renderer, track] : tracks_) track.caches &= ~bit;
  for (const Item* it : members) it->track->caches |= bit;
  spoiledCaches_ &= ~bit;
}

void SceneRenderer::GatherItems() {
  ++frame_;
  items_.clear();
  casters_.clear();
  for (const Renderer* r : Renderer::Instances()) {
    if (!r->isActiveAndEnabled()) continue;
    if (auto* model = dynamic_cast<const ModelRenderer*>(r)) {
      if (model->model) AddModelItems(*model, r->bounds());
      continue;
    }
    Item item{};
    glm::mat4 shape(1.0f);
    glm::vec4 color{1.0f};
    item.texture = textures_.white();
    item.emissiveTexture = textures_.white();
    if (auto* mr = dynamic_cast<const MeshRenderer*>(r)) {
      item.mesh = static_cast<int>(mr->mesh);
      shape = glm::scale(glm::translate(glm::mat4(1.0f), mr->center), mr->size);
    } else if (auto* sr = dynamic_cast<const SpriteRenderer*>(r)) {
      item.mesh = static_cast<int>(MeshKind::Quad);
      shape = glm::scale(glm::mat4(1.0f), glm::vec3(sr->size, 1.0f));
      color = sr->color;
      if (sr->sprite) item.texture = textures_.Get(sr->sprite->path, false);
    } else {
      continue;
    }
    item.instance.uvTransform = {0, 0, 1, 1};
    if (Ref<Material> m = r->material()) {
      color *= m->color;
      if (m->mainTexture) item.texture = textures_.Get(m->mainTexture->path, true);
      item.instance.uvTransform = {m->mainTextureOffset, m->mainTextureScale};
    }
    if (color.a <= 0.0f) continue;
    item.instance.model = r->transform().localToWorldMatrix() * shape;
    item.track = TrackOf(*r, item.instance.model, color, reinterpret_cast<const void*>(static_cast<uintptr_t>(item.mesh + 1)));
    item.instance.color = color;
    item.instance.flags = {0.0f, 0.0f, 0.0f, 0.02f};
    item.instance.emissive = glm::vec4(0.0f);
    item.transparent = color.a < 0.999f || (item.mesh == static_cast<int>(MeshKind::Quad) && item.texture != textures_.white());
    // A picture with holes in it is cut out; plain colours and opaque pictures are solid.
    const bool textured = item.texture != textures_.white();
    item.variant = (item.transparent || (textured && textures_.HasClearTexels(item.texture)) ? kCutout : 0) | (textured ? kTextured : 0) |
                   (r->receiveShadows ? kReceivesShadows : 0);
    item.doubleSided = false;
    item.bounds = r->bounds();
    item.ground = IsFlat(item.bounds);
    items_.push_back(item);
    if (r->castShadows && !item.transparent) casters_.push_back(item);
  }
  ForgetGoneTracks();
}

void SceneRenderer::FindLight() {
  const Light* found = nullptr;
  for (Scene* s : SceneManager::LoadedScenes())
    for (const auto& root : s->roots) FindLightIn(*root, found);
  // Starts afresh each frame, so a light that was switched off does not linger.
  light_ = LightSetup{};
  if (!found) return;
  light_.present = true;
  light_.direction = glm::normalize(found->transform().forward());
  light_.color = glm::vec3(found->color) * found->intensity;
  // A map size of 0 turns shadows off here, so DrawView never starts a ShadowPass with an empty
  // map.
  light_.shadows = quality_.shadowMapSize > 0 ? found->shadows : LightShadows::None;
  light_.strength = std::clamp(found->shadowStrength, 0.0f, 1.0f);
}

void SceneRenderer::EnsureShadowMap(int size) {
  if (shadowSize_ == size && shadowTexture_) return;
  if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
  if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
  glGenTextures(1, &shadowTexture_);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  const GLenum none = GL_NONE;
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  // The still casters' depth, in the map's own format: a copy between the two needs no
  // conversion (which GLES does not do for depth).
  if (!shadowCacheFbo_) glGenFramebuffers(1, &shadowCacheFbo_);
  if (!shadowCacheDepth_) glGenRenderbuffers(1, &shadowCacheDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, shadowCacheDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowCacheFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, shadowCacheDepth_);
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  shadowSize_ = size;
  shadowCacheFrame_ = ShadowFrame{};  // its contents are gone
}

void SceneRenderer::ShadowPass(const View& view, glm::mat4& lightViewProj) {
  GLint previousFbo = 0, previousViewport[4];
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFbo);
  glGetIntegerv(GL_VIEWPORT, previousViewport);
  // The map covers a sphere ahead of the eye, at the quality level's texels across it. Its
  // projection holds still while that centre stays within one step (an eighth of the texels, a
  // quarter of the radius) in the light's frame, so that the casters drawn once into the cache
  // line up with those drawn every frame: the map is as many texels wider as the centre can be
  // off its step's, and steps are whole texels so that shadow edges do not crawl.
  const float reach = std::min(60.0f, view.farDistance * 0.5f);
  if (!shadowMaxSize_) {
    GLint texture = 0, renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    shadowMaxSize_ = std::max(std::min(texture, renderbuffer), 64);
  }
  auto marginOf = [](int texels) { return static_cast<int>(std::ceil(static_cast<float>(texels / 8) * 0.7072f)); };  // half a step's diagonal
  int texels = std::max(quality_.shadowMapSize, 8);
  while (texels > 8 && texels + 2 * marginOf(texels) > shadowMaxSize_) texels -= 8;  // the widest the GL takes
  const float texel = 2.0f * reach / static_cast<float>(texels);
  const int stepTexels = texels / 8, margin = marginOf(texels);
  const float step = static_cast<float>(stepTexels) * texel;
  EnsureShadowMap(texels + 2 * margin);
  const float radius = static_cast<float>(texels / 2 + margin) * texel;
  const glm::vec3 forward = -glm::vec3(glm::inverse(view.view)[2]);
  const glm::vec3 center = view.eye + forward * reach * 0.6f;
  const glm::vec3 up = std::abs(light_.direction.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 lightView = glm::lookAt(glm::vec3(0.0f), light_.direction, up);
  const ShadowFrame frame{glm::ivec3(glm::round(glm::vec3(lightView * glm::vec4(center, 1.0f)) / step)), light_.direction, radius, shadowSize_};
  const glm::vec3 lc = glm::vec3(frame.cell) * step;
  // Along the light the depth range keeps its length (the receivers' depth bias is a share of
  // it): half a step more beyond the sphere, as much less of the room left for tall casters.
  const float beyond = reach + step * 0.5f, towardLight = reach + 200.0f - step * 0.5f;
  const glm::mat4 proj = glm::ortho(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius, -lc.z - towardLight, -lc.z + beyond);
  lightViewProj = proj * lightView;
  // A caster's detail is what the map can hold of it: chosen by its size in texels, not by how
  // near the eye it is (the bike's own shadow is a dozen texels across).
  for (Item& it : casters_) it.lod = LodFor(it, glm::length(it.bounds.size()) * 0.5f / texel);

  auto casts = [&](const Item& it) {
    if (!InFrustum(lightViewProj, it.bounds)) return false;
    // A flat slab (ground, road, markings) can only shade what lies under it, which is nothing
    // anyone sees; leaving it out spares filling the whole map with it.
    return !(it.ground && (it.bounds.size().y < 0.3f || NothingUnder(it.bounds)));
  };
  auto triangles = [&](const Item& it) {
    const GpuMesh& m = meshes_[static_cast<size_t>(it.mesh)];
    return m.lods[static_cast<size_t>(std::clamp(it.lod, 0, static_cast<int>(m.lods.size()) - 1))].count / 3;
  };
  // Redrawing: the settled casters go into the cache, the rest are drawn every frame. Otherwise
  // only what the cache lacks is drawn; once what has settled since costs an eighth of a redraw
  // every frame, it goes in too.
  std::vector<const Item*> still, live;
  int64_t stillTriangles = 0;
  auto split = [&](bool redraw) {
    still.clear();
    live.clear();
    stillTriangles = 0;
    for (const Item& it : casters_) {
      if (!redraw && (it.track->caches & kShadowCache)) continue;
      if (!casts(it)) continue;
      (redraw && it.settled() ? still : live).push_back(&it);
      if (it.settled()) stillTriangles += triangles(it);
    }
  };
  int held = 0;
  for (const Item& it : casters_) held += (it.track->caches & kShadowCache) ? 1 : 0;
  // A member missing from the casters no longer casts (its shadow was turned off).
  bool redraw = !CacheHolds(kShadowCache) || !(frame == shadowCacheFrame_) || held != shadowCacheMembers_;
  if (!redraw) {
    split(false);
    redraw = stillTriangles * 8 > shadowCacheTriangles_;
  }
  if (redraw) split(true);

  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  depth_.Use();
  depth_.Set("uViewProj", lightViewProj);
  glViewport(0, 0, shadowSize_, shadowSize_);
  if (redraw) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowCacheFbo_);
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawGroups(still, true);
    FillCache(kShadowCache, still);
    shadowCacheFrame_ = frame;
    shadowCacheMembers_ = static_cast<int>(still.size());
    shadowCacheTriangles_ = stillTriangles;
    ++shadowCacheDraws_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, shadowCacheFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo_);
  glBlitFramebuffer(0, 0, shadowSize_, shadowSize_, 0, 0, shadowSize_, shadowSize_, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  DrawGroups(live, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
  glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

// Whether nothing drawn reaches more than 0.3 m below the top of a flat caster within the
// reach of its shadow: then the shadow falls on nothing seen (a thick ground tile with only
// roads, kerbs and what stands on them about it), and the caster can be left out.
bool SceneRenderer::NothingUnder(const Bounds& slab) const {
  const float top = slab.max.y - 0.3f;
  // The shadow of the slab's sides reaches out by its thickness along the light.
  const glm::vec2 across = glm::vec2(light_.direction.x, light_.direction.z) / std::max(std::abs(light_.direction.y), 0.2f);
  const glm::vec2 reach = glm::abs(across) * slab.size().y;
  const glm::vec2 lo = glm::vec2(slab.min.x, slab.min.z) - reach, hi = glm::vec2(slab.max.x, slab.max.z) + reach;
  for (const Item& other : items_) {
    // What is seen of another flat thing is its top; of anything else, all of it.
    const float lowest = other.ground ? other.bounds.max.y : other.bounds.min.y;
    if (lowest >= top) continue;
    if (other.bounds.max.x < lo.x || other.bounds.min.x > hi.x || other.bounds.max.z < lo.y || other.bounds.min.z > hi.y) continue;
    return false;
  }
  return true;
}

void SceneRenderer::DrawSky(const View& view) {
  const glm::vec3 horizon = HorizonOf(view.background);
  sky_.Use();
  sky_.Set("uInverseViewProj", glm::inverse(view.projection * view.view));
  sky_.Set("uEye", view.eye);
  sky_.Set("uZenith", glm::vec3(view.background));
  sky_.Set("uHorizon", horizon);
  sky_.Set("uGround", horizon * 0.6f);
  sky_.Set("uSunDir", light_.direction);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls_;
  glDepthMask(GL_TRUE);
}

// A mesh drops to a simpler level once it covers few pixels: by the radius of its bounding
// sphere in pixels of the view (or texels of the shadow map), which the quality level's bias
// scales (above 1 keeps detail further out).
int SceneRenderer::LodFor(const Item& it, float radiusPixels) const {
  const GpuMesh& m = meshes_[static_cast<size_t>(it.mesh)];
  if (m.lods.size() < 2) return 0;
  return std::min(LevelFor(radiusPixels), static_cast<int>(m.lods.size()) - 1);
}

int SceneRenderer::LevelFor(float radiusPixels) const {
  const float px = radiusPixels * std::max(quality_.lodBias, 0.1f);
  return px > 67.5f ? 0 : px > 21.6f ? 1 : px > 8.0f ? 2 : 3;
}

// The ground is lit at its corners near as well as far: flat pieces are lit alike all over, a
// terrain's smooth normals change little across its triangles, and the ground has no highlight
// to lose. The fog is the one thing about it far from linear across a long triangle: it comes
// from the corners only where the triangles are short enough for it to come out the same (by
// its squared ramp, an edge of an eighth of the fog's depth is off by 1/256 at most in its
// middle), else pixel by pixel.
bool SceneRenderer::FinelyMeshedGround(const Item& it, const View& view) const {
  const glm::mat3 m(it.instance.model);
  const float scale = std::sqrt(std::max({glm::dot(m[0], m[0]), glm::dot(m[1], m[1]), glm::dot(m[2], m[2])}));
  const float fogDepth = view.farDistance * (1.0f - kFogStart);
  return meshes_[static_cast<size_t>(it.mesh)].longestEdge * scale <= fogDepth / 8.0f;
}

int SceneRenderer::ViewVariantOf(const Item& it, const View& view, const glm::mat4& lightViewProj) const {
  int variant = it.variant & ~kReceivesShadows;
  // Outside the map nothing is shaded: sampling it there would only cost.
  if ((it.variant & kReceivesShadows) && shadowBits_ && InFrustum(lightViewProj, it.bounds)) variant |= shadowBits_;
  // Far things, and the ground near as well (see FinelyMeshedGround).
  const bool perspective = view.projection[3][3] == 0.0f;
  const float nearest = it.eyeDistance - glm::length(it.bounds.size()) * 0.5f;
  const bool plainGround = it.ground && !(it.variant & kGlossy);
  if (vertexLightingOn_ && perspective && quality_.vertexLitBeyond > 0.0f && (nearest > quality_.vertexLitBeyond || plainGround) &&
      !it.doubleSided && !(it.variant & kCutout) && !it.transparent) {
    variant |= kVertexLit;
    if (it.ground && !FinelyMeshedGround(it, view)) variant |= kPixelFog;
  }
  return variant;
}

void SceneRenderer::ChooseLods(const View& view) {
  // Pixels per unit at distance 1 (orthographic: per unit).
  const float scale = view.projection[1][1] * 0.5f * (view.heightPixels > 0.0f ? view.heightPixels : 540.0f);
  const bool ortho = view.projection[3][3] == 1.0f;
  // (The shadow map's casters get theirs by its texels when it is drawn.)
  for (Item& it : items_) {
    const float radius = glm::length(it.bounds.size()) * 0.5f;
    const float distance = ortho ? 1.0f : std::max(glm::distance(it.bounds.center(), view.eye), 0.01f);
    it.radiusPixels = radius * scale / distance;
    it.lod = LodFor(it, it.radiusPixels);
    // From straight above (the map) what holds still is drawn seldom (its picture is kept), and
    // the roofs of the far levels, never seen so close, can show folds; what moves (the bike
    // under its marker, traffic) is drawn every frame, and at its size there.
    if (ortho && it.settled()) it.lod = std::min(it.lod, 1);
  }
}

Program* SceneRenderer::LitProgram(int variant) {
  LitVariant& v = lit_[variant];
  if (v.program || v.failed) return v.program.get();
  std::string defines;
  if (variant & kCutout) defines += "#define CUTOUT 1\n";
  if (variant & kTextured) defines += "#define TEXTURED 1\n";
  if (variant & kDoubleSided) defines += "#define DOUBLE_SIDED 1\n";
  if (variant & kGlossy) defines += "#define GLOSSY 1\n";
  if (variant & kEmissive) defines += "#define EMISSIVE 1\n";
  if (variant & kHardShadows) defines += "#define SHADOWS 1\n";
  if (variant & kSoftShadows) defines += "#define SHADOWS 2\n";
  if (variant & kWideSoftShadows) defines += "#define SHADOWS 3\n";
  if (variant & kVertexLit) defines += "#define VERTEX_LIT 1\n";
  if (variant & kPixelFog) defines += "#define PIXEL_FOG 1\n";
  auto program = std::make_unique<Program>();
  if (!program->Build("lit", defines + kSunAndSky + kLitVertex, defines + kToneMap + kSunAndSky + kLitFragment)) {
    v.failed = true;  // said once by the build; not tried again
    return nullptr;
  }
  v.program = std::move(program);
  return v.program.get();
}

Program* SceneRenderer::UseLit(int variant) {
  int used = variant;
  Program* p = LitProgram(used);
  if (!p) {
    used = variant & (kCutout | kTextured);  // a plainer look rather than nothing
    p = LitProgram(used);
  }
  if (!p) return nullptr;
  p->Use();
  LitVariant& v = lit_[used];
  if (v.viewStamp != viewStamp_) {
    SetLitUniforms(*p);
    v.viewStamp = viewStamp_;
  }
  return p;
}

void SceneRenderer::SetLitUniforms(const Program& p) {
  const View& view = litView_;
  p.Set("uViewProj", view.projection * view.view);
  p.Set("uLightViewProj", litLightViewProj_);
  p.Set("uTexture", 0);
  p.Set("uShadowMap", 1);
  p.Set("uEmissiveMap", 2);
  p.Set("uShadowStrength", light_.strength);
  p.Set("uShadowTexel", shadowSize_ > 0 ? 1.0f / static_cast<float>(shadowSize_) : 0.0f);
  p.Set("uLightDir", light_.direction);
  p.Set("uLightColor", light_.present ? light_.color : glm::vec3(0.0f));
  p.Set("uSkyAmbient", light_.present ? glm::vec3(0.42f, 0.46f, 0.52f) : glm::vec3(0.9f));
  p.Set("uGroundAmbient", light_.present ? glm::vec3(0.25f, 0.23f, 0.2f) : glm::vec3(0.6f));
  p.Set("uEye", view.eye);
  p.Set("uFogColor", HorizonOf(view.background));
  p.Set("uFog", glm::vec2(view.farDistance * kFogStart, view.farDistance));
}

void SceneRenderer::DrawOccluders(const View& view, const glm::mat4& viewProj) {
  occluders_.clear();
  for (const Occluder* o : Occluder::Instances()) {
    if (!o->isActiveAndEnabled()) continue;
    const glm::mat4 world = o->transform().localToWorldMatrix();
    const Bounds box = BoxBounds(world, o->center, o->size);
    const float distance = glm::distance(box.center(), view.eye) - glm::length(box.size()) * 0.5f;
    if (distance > view.farDistance || !InFrustum(viewProj, box)) continue;
    occluders_.push_back({distance, world, o});
  }
  std::sort(occluders_.begin(), occluders_.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  occlusion_.Begin(viewProj, view.eye, view.projection[1][1] / view.projection[0][0]);
  for (const SeenOccluder& s : occluders_) occlusion_.AddBox(s.world, s.occluder->center, s.occluder->size);
  occlusion_.Finish();
}

void SceneRenderer::DrawView(const View& view, bool clear, Pick pick) {
  const glm::mat4 viewProj = view.projection * view.view;
  ChooseLods(view);
  glm::mat4 lightViewProj(1.0f);
  const bool shadows = view.shadows && light_.present && light_.shadows != LightShadows::None;
  if (shadows) ShadowPass(view, lightViewProj);
  Mark(Pass::Shadows);

  glClearColor(view.background.r, view.background.g, view.background.b, 1.0f);
  glClear(clear ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);

  // Only a camera's view is worth it: from above (the minimap) little hides anything.
  const bool occlusion = occlusionOn_ && view.projection[3][3] == 0.0f && view.heightPixels > 0.0f && !Occluder::Instances().empty();
  if (occlusion) DrawOccluders(view, viewProj);
  shadowBits_ = !shadows                               ? 0
                : light_.shadows == LightShadows::Hard ? kHardShadows
                : quality_.wideSoftShadows             ? kWideSoftShadows
                                                       : kSoftShadows;
  // A renderer's items come one after another and share its bounds: it is looked up once.
  const Track* lastTested = nullptr;
  bool lastHidden = false;
  std::vector<const Item*> opaque, cutout, transparent;
  cacheMembers_.clear();
  cardsInView_.clear();
  const Track* lastCarded = nullptr;
  boxesInView_.clear();
  const Track* lastBoxed = nullptr;
  const bool perspective = view.projection[3][3] == 0.0f;
  if (pick == Pick::OutsideMinimapCache) liveOverCache_ = {};
  for (Item& it : items_) {
    if (pick == Pick::IntoMinimapCache && !it.settled()) continue;
    if (pick == Pick::OutsideMinimapCache && (it.track->caches & kMinimapCache)) continue;
    it.eyeDistance = glm::distance(it.bounds.center(), view.eye);
    if (it.eyeDistance - glm::length(it.bounds.size()) * 0.5f > view.farDistance) continue;
    if (view.heightPixels > 0.0f && PixelsAcross(view, it.bounds) < view.minPixels) continue;
    if (!InFrustum(viewProj, it.bounds)) continue;
    if (occlusion) {
      if (it.track != lastTested) {
        lastTested = it.track;
        lastHidden = occlusion_.Hidden(it.bounds);
      }
      if (lastHidden) continue;
    }
    // Far enough for the quality level's coarser meshes, a tree or a bush is its card instead:
    // one per renderer.
    if (it.card >= 0 && farCardsOn_ && perspective && LevelFor(it.radiusPixels) >= quality_.cardsFromLevel) {
      if (it.track != lastCarded) {
        lastCarded = it.track;
        cardsInView_.push_back({it.card, Sprite{it.cardAt, it.cardSize}});
      }
      continue;
    }
    // So is a building its box.
    if (it.box >= 0 && farCardsOn_ && perspective && LevelFor(it.radiusPixels) >= quality_.cardsFromLevel) {
      if (it.track != lastBoxed) {
        lastBoxed = it.track;
        boxesInView_.push_back({it.box, BoxInstance{it.track->world, it.track->tint}});
      }
      continue;
    }
    it.viewVariant = ViewVariantOf(it, view, lightViewProj);
    vertexLitItems_ += (it.viewVariant & kVertexLit) ? 1 : 0;
    (it.transparent ? transparent : (it.variant & kCutout) ? cutout : opaque).push_back(&it);
    if (pick == Pick::IntoMinimapCache) cacheMembers_.push_back(&it);
    if (pick == Pick::OutsideMinimapCache) {
      ++liveOverCache_.drawn;
      liveOverCache_.settled += it.settled() ? 1 : 0;
    }
  }
  // What the cache leaves out (out of its square, too small to see) is drawn live if it shows.
  if (pick == Pick::IntoMinimapCache) FillCache(kMinimapCache, cacheMembers_);
  litView_ = view;
  litLightViewProj_ = lightViewProj;
  ++viewStamp_;
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowTexture_ : 0);
  if (shadows) {
    // Hard shadows compare one texel; soft ones filter every comparison bilinearly as well.
    const GLint filter = light_.shadows == LightShadows::Soft ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }
  glActiveTexture(GL_TEXTURE0);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  // The flipped view axis mirrors the winding: outward faces reach the screen clockwise.
  glFrontFace(GL_CW);
  DrawGroups(opaque, false);
  DrawGroups(cutout, false);
  DrawFarBoxes();
  glDisable(GL_CULL_FACE);
  DrawFarCards();
  Mark(Pass::Solid);
  // After the solid world, so only the pixels it left open pay for the sky.
  if (view.sky) DrawSky(view);
  Mark(Pass::Sky);
  if (!transparent.empty()) {
    std::sort(transparent.begin(), transparent.end(), [](const Item* a, const Item* b) { return a->eyeDistance > b->eyeDistance; });
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    DrawGroups(transparent, false);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  Mark(Pass::Transparent);
  if (view.sky) DrawParticles(view);
  Mark(Pass::Particles);
  glBindVertexArray(0);
}

// Every 16 draws: fewer leave the rasteriser waiting longer, more cost more in handing over
// (measured on llvmpipe with four threads: the town's frame 5.8 -> 5.0 times the empty scene's).
void SceneRenderer::HandOver() {
  if (!handOver_ || ++pendingDraws_ < 16) return;
  glFlush();
  pendingDraws_ = 0;
}

void SceneRenderer::DrawParticles(const View& view) {
  blended_.clear();
  glowing_.clear();
  for (const ParticleEmitter* e : ParticleEmitter::Instances()) {
    if (!e->isActiveAndEnabled() || e->particles().empty()) continue;
    for (const Particle& p : e->particles()) {
      const float distance = glm::distance(p.position, view.eye);
      if (distance > view.farDistance) continue;
      const Sprite s{glm::vec4(p.position, e->SizeOf(p)), e->ColorOf(p)};
      if (s.color.a <= 0.0f) continue;
      if (e->additive)
        glowing_.push_back(s);
      else
        blended_.emplace_back(distance, s);
    }
  }
  if (blended_.empty() && glowing_.empty()) return;
  std::sort(blended_.begin(), blended_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const glm::mat4 inverseView = glm::inverse(view.view);
  particle_.Use();
  particle_.Set("uViewProj", view.projection * view.view);
  particle_.Set("uRight", glm::vec3(inverseView[0]));
  particle_.Set("uUp", glm::vec3(inverseView[1]));
  particle_.Set("uEye", view.eye);
  particle_.Set("uFog", glm::vec2(view.farDistance * kFogStart, view.farDistance));
  particle_.Set("uFogColor", HorizonOf(view.background));
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBindVertexArray(particleVao_);
  auto draw = [&](bool glow) {
    if (spriteUpload_.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteUpload_.size() * sizeof(Sprite)), spriteUpload_.data(), GL_STREAM_DRAW);
    particle_.Set("uGlow", glow ? 1 : 0);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(spriteUpload_.size()));
    ++drawCalls_;
  };
  spriteUpload_.clear();
  for (const auto& [d, s] : blended_) spriteUpload_.push_back(s);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  draw(false);
  spriteUpload_.assign(glowing_.begin(), glowing_.end());
  glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  draw(true);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void SceneRenderer::DrawModelPicture(const BakedModel& baked, const glm::mat4& viewProj) {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  cardBake_.Use();
  cardBake_.Set("uViewProj", viewProj);
  cardBake_.Set("uTexture", 0);
  glActiveTexture(GL_TEXTURE0);
  for (const ModelPiece& piece : baked.pieces) {
    if (piece.blend) continue;
    const GpuMesh& m = meshes_[static_cast<size_t>(piece.mesh)];
    glBindVertexArray(m.vao);
    glBindTexture(GL_TEXTURE_2D, piece.texture);
    cardBake_.Set("uModel", piece.placement);
    cardBake_.Set("uTint", piece.color);
    const Lod& whole = (piece.openHalf ? m.openLods : m.lods)[0];
    glDrawElements(GL_TRIANGLES, whole.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(static_cast<size_t>(whole.first) * sizeof(uint32_t)));
  }
  glBindVertexArray(0);
}

int SceneRenderer::MakeFarCard(const BakedModel& baked, const Bounds& local) {
  const glm::vec3 size = local.size();
  FarCard card;
  card.center = local.center();
  card.half = glm::vec2(std::max(size.x, size.z), size.y) * 0.5f;
  if (card.half.x <= 0.0f || card.half.y <= 0.0f) return -1;
  const float longer = std::max(card.half.x, card.half.y);
  const int width = std::max(static_cast<int>(std::round(kCardTexels * card.half.x / longer)), 16);
  const int height = std::max(static_cast<int>(std::round(kCardTexels * card.half.y / longer)), 16);

  const KeptDrawState kept;
  card.albedo = NewColorTarget(width, height, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR);
  card.normals = NewColorTarget(width, height, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR);
  BindPictureTarget(width, height);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, card.albedo, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, card.normals, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // Straight on from the front (+z), the picture's right the model's +x.
    const glm::vec3 c = card.center;
    const float depth = size.z * 0.5f + 1.0f;
    const glm::mat4 view = glm::lookAt(c + glm::vec3(0.0f, 0.0f, depth), c, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 proj = glm::ortho(-card.half.x, card.half.x, -card.half.y, card.half.y, 0.0f, 2.0f * depth);
    DrawModelPicture(baked, proj * view);
    for (GLuint t : {card.albedo, card.normals}) {
      glBindTexture(GL_TEXTURE_2D, t);
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
  if (!complete) {
    glDeleteTextures(1, &card.albedo);
    glDeleteTextures(1, &card.normals);
    return -1;  // the model itself is drawn however far
  }
  cards_.push_back(card);
  return static_cast<int>(cards_.size()) - 1;
}

void SceneRenderer::BindPictureTarget(int width, int height) {
  if (!cardFbo_) glGenFramebuffers(1, &cardFbo_);
  if (!cardDepth_) glGenRenderbuffers(1, &cardDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, cardDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, cardFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, cardDepth_);
  const GLenum targets[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glDrawBuffers(2, targets);
  glViewport(0, 0, width, height);
}

int SceneRenderer::MakeFarBox(const BakedModel& baked, const Bounds& local) {
  const Bounds& walls = baked.walls;
  const glm::vec3 size = walls.size();
  // A model with nothing solid in it (all see-through) would leave its walls' pictures empty.
  if (baked.shadowMesh < 0 || size.x <= 0.0f || size.y <= 0.0f || size.z <= 0.0f) return -1;
  FarBox box;
  box.min = walls.min;
  box.size = size;
  box.lid = (baked.roof - walls.min.y) / size.y;
  const KeptDrawState kept;
  // Every face in layers of one size: as wide as the widest face needs, as high as the highest.
  const float perMetre = kBoxTexelsPerRadius / (glm::length(size) * 0.5f);
  auto texels = [perMetre](float metres) { return std::clamp(static_cast<int>(std::ceil(metres * perMetre)), 16, kBoxTexelsAtMost); };
  const int width = texels(std::max(size.x, size.z)), height = texels(std::max(size.y, size.z));
  box.albedo = NewPictureLayers(width, height, kBoxFaces);
  box.normals = NewPictureLayers(width, height, kBoxFaces);
  BindPictureTarget(width, height);
  bool complete = true;
  // What stands out of the walls is pictured too, on the face it stands out of.
  const glm::vec3 c = walls.center(), half = size * 0.5f, reach = glm::max(local.max - c, c - local.min);
  for (int f = 0; f < kBoxFaces && complete; ++f) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, box.albedo, 0, f);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, box.normals, 0, f);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) break;
    // Straight on from outside the face, the whole face filling the picture.
    const BoxFace& face = kBoxFaceViews[f];
    const float across = std::abs(glm::dot(half, face.right)), up = std::abs(glm::dot(half, face.up));
    const float depth = std::abs(glm::dot(reach, face.normal)) + 1.0f;
    const glm::mat4 view = glm::lookAt(c + face.normal * depth, c, face.up);
    DrawModelPicture(baked, glm::ortho(-across, across, -up, up, 0.0f, 2.0f * depth) * view);
  }
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
  if (!complete) {
    glDeleteTextures(1, &box.albedo);
    glDeleteTextures(1, &box.normals);
    return -1;  // the model itself is drawn however far
  }
  for (GLuint t : {box.albedo, box.normals}) {
    glBindTexture(GL_TEXTURE_2D_ARRAY, t);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
  }
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  boxes_.push_back(box);
  return static_cast<int>(boxes_.size()) - 1;
}

void SceneRenderer::MakeBoxMesh() {
  struct Corner {
    glm::vec3 corner;   // of the unit box
    glm::vec3 picture;  // where on its face's picture, and which face
  };
  std::vector<Corner> corners;
  std::vector<uint16_t> indices;
  static_assert(std::size(kBoxFaceViews) == kBoxFaces);
  for (int f = 0; f < kBoxFaces; ++f) {
    const BoxFace& face = kBoxFaceViews[f];
    const auto first = static_cast<uint16_t>(corners.size());
    for (glm::vec2 at : {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)})
      corners.push_back({glm::vec3(0.5f) + 0.5f * face.normal + (at.x - 0.5f) * face.right + (at.y - 0.5f) * face.up, glm::vec3(at, static_cast<float>(f))});
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(first + k));
  }
  glGenVertexArrays(1, &boxVao_);
  glBindVertexArray(boxVao_);
  glGenBuffers(1, &boxCorners_);
  glBindBuffer(GL_ARRAY_BUFFER, boxCorners_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(Corner)), corners.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Corner), reinterpret_cast<void*>(offsetof(Corner, corner)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Corner), reinterpret_cast<void*>(offsetof(Corner, picture)));
  glGenBuffers(1, &boxIndices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, boxIndices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
  glGenBuffers(1, &boxBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, boxBuffer_);
  for (GLuint i = 0; i < kBoxInstanceVectors; ++i) {
    glEnableVertexAttribArray(2 + i);
    glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(BoxInstance), reinterpret_cast<void*>(sizeof(glm::vec4) * i));
    glVertexAttribDivisor(2 + i, 1);
  }
}

void SceneRenderer::DrawFarBoxes() {
  if (boxesInView_.empty()) return;
  glEnable(GL_CULL_FACE);
  std::stable_sort(boxesInView_.begin(), boxesInView_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  boxUpload_.clear();
  for (const auto& [box, instance] : boxesInView_) boxUpload_.push_back(instance);
  glBindBuffer(GL_ARRAY_BUFFER, boxBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(boxUpload_.size() * sizeof(BoxInstance)), boxUpload_.data(), GL_STREAM_DRAW);
  glBindVertexArray(boxVao_);
  constexpr GLsizei kSideIndices = (kBoxFaces - 1) * 6;  // the lid's come last
  // The walls and the lid of every box first, then what stands above the lids.
  for (const bool above : {false, true}) {
    Program& program = above ? boxCutout_ : box_;
    program.Use();
    SetLitUniforms(program);
    program.Set("uAlbedo", 0);
    program.Set("uNormals", 3);
    for (size_t begin = 0; begin < boxesInView_.size();) {
      size_t end = begin + 1;
      while (end < boxesInView_.size() && boxesInView_[end].first == boxesInView_[begin].first) ++end;
      const FarBox& b = boxes_[static_cast<size_t>(boxesInView_[begin].first)];
      const auto count = static_cast<GLsizei>(end - begin);
      if (above && b.lid >= 0.999f) {
        begin = end;
        continue;  // a flat roof: nothing above its lid
      }
      for (GLuint i = 0; i < kBoxInstanceVectors; ++i)
        glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(BoxInstance), reinterpret_cast<void*>(sizeof(BoxInstance) * begin + sizeof(glm::vec4) * i));
      program.Set("uMin", b.min);
      program.Set("uSize", b.size);
      program.Set("uLid", b.lid);
      program.Set("uSpan", above ? glm::vec2(b.lid, 1.0f) : glm::vec2(0.0f, b.lid));
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_2D_ARRAY, b.normals);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D_ARRAY, b.albedo);
      glDrawElementsInstanced(GL_TRIANGLES, above ? kSideIndices : kBoxFaces * 6, GL_UNSIGNED_SHORT, nullptr, count);
      ++drawCalls_;
      HandOver();
      triangles_ += (above ? kBoxFaces - 1 : kBoxFaces) * 2 * static_cast<int64_t>(count);
      if (!above) farBoxesDrawn_ += static_cast<int>(count);
      begin = end;
    }
  }
  glBindVertexArray(0);
}

void SceneRenderer::DrawFarCards() {
  if (cardsInView_.empty()) return;
  std::stable_sort(cardsInView_.begin(), cardsInView_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  spriteUpload_.clear();
  for (const auto& [card, sprite] : cardsInView_) spriteUpload_.push_back(sprite);
  glBindBuffer(GL_ARRAY_BUFFER, cardBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(spriteUpload_.size() * sizeof(Sprite)), spriteUpload_.data(), GL_STREAM_DRAW);
  card_.Use();
  SetLitUniforms(card_);
  card_.Set("uAlbedo", 0);
  card_.Set("uNormals", 3);
  glBindVertexArray(cardVao_);
  for (size_t begin = 0; begin < cardsInView_.size();) {
    size_t end = begin + 1;
    while (end < cardsInView_.size() && cardsInView_[end].first == cardsInView_[begin].first) ++end;
    const FarCard& c = cards_[static_cast<size_t>(cardsInView_[begin].first)];
    for (GLuint loc = 0; loc < 2; ++loc)
      glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite), reinterpret_cast<void*>(sizeof(Sprite) * begin + sizeof(glm::vec4) * loc));
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, c.normals);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, c.albedo);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(end - begin));
    ++drawCalls_;
    triangles_ += 2 * static_cast<int64_t>(end - begin);
    farCardsDrawn_ += static_cast<int>(end - begin);
    begin = end;
  }
  glBindVertexArray(0);
}

void SceneRenderer::DrawGroups(std::vector<const Item*>& items, bool depthOnly) {
  if (items.empty()) return;
  auto sameGroup = [depthOnly](const Item* a, const Item* b) {
    if (a->mesh != b->mesh || a->lod != b->lod || a->openHalf != b->openHalf) return false;
    if (depthOnly) return true;
    return a->texture == b->texture && a->emissiveTexture == b->emissiveTexture && a->doubleSided == b->doubleSided &&
           a->viewVariant == b->viewVariant && a->ground == b->ground;
  };
  // Transparent lists come sorted by distance and are only grouped where neighbours match.
  const bool keepOrder = !depthOnly && items.front()->transparent;
  if (!keepOrder) {
    std::stable_sort(items.begin(), items.end(), [depthOnly](const Item* a, const Item* b) {
      if (a->mesh != b->mesh) return a->mesh < b->mesh;
      if (a->lod != b->lod) return a->lod < b->lod;
      if (a->openHalf != b->openHalf) return b->openHalf;
      if (depthOnly) return false;
      return std::tie(a->viewVariant, a->texture, a->emissiveTexture, a->doubleSided, a->ground) <
             std::tie(b->viewVariant, b->texture, b->emissiveTexture, b->doubleSided, b->ground);
    });
    // Solid groups go nearest first, so what they hide fails the depth test before shading;
    // the ground after everything that stands on it, its upper layers (pavements, roads) before
    // the lower ones they lie on.
    if (!depthOnly) {
      auto before = [](const Item* a, const Item* b) {
        if (a->ground != b->ground) return b->ground;
        if (a->ground && a->bounds.max.y != b->bounds.max.y) return a->bounds.max.y > b->bounds.max.y;
        return a->eyeDistance < b->eyeDistance;
      };
      ranges_.clear();
      for (size_t begin = 0; begin < items.size();) {
        size_t end = begin + 1;
        while (end < items.size() && sameGroup(items[end], items[begin])) ++end;
        // Within a group too: its instances are drawn in the order they are given.
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(begin), items.begin() + static_cast<std::ptrdiff_t>(end), before);
        ranges_.push_back({begin, end});
        begin = end;
      }
      std::stable_sort(ranges_.begin(), ranges_.end(), [&](const auto& a, const auto& b) { return before(items[a.first], items[b.first]); });
      ordered_.clear();
      for (const auto& [first, last] : ranges_)
        ordered_.insert(ordered_.end(), items.begin() + static_cast<std::ptrdiff_t>(first), items.begin() + static_cast<std::ptrdiff_t>(last));
      items.swap(ordered_);
    }
  }
  upload_.clear();
  for (const Item* it : items) upload_.push_back(it->instance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload_.size() * sizeof(Instance)), upload_.data(), GL_STREAM_DRAW);
  const bool culling = !depthOnly && glIsEnabled(GL_CULL_FACE);
  int currentVariant = -1;
  for (size_t begin = 0; begin < items.size();) {
    size_t end = begin + 1;
    while (end < items.size() && sameGroup(items[end], items[begin])) ++end;
    const Item& first = *items[begin];
    const GpuMesh& m = meshes_[static_cast<size_t>(first.mesh)];
    const std::vector<Lod>& lods = first.openHalf ? m.openLods : m.lods;
    const Lod& lod = lods[static_cast<size_t>(std::clamp(first.lod, 0, static_cast<int>(lods.size()) - 1))];
    glBindVertexArray(m.vao);
    // The instance attributes of each mesh read from the start of this group.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (int i = 0; i < kInstanceVectors; ++i)
      glVertexAttribPointer(static_cast<GLuint>(4 + i), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(sizeof(Instance) * begin + sizeof(glm::vec4) * static_cast<size_t>(i)));
    if (!depthOnly) {
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, first.emissiveTexture);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, first.texture);
      if (first.viewVariant != currentVariant) {
        currentVariant = first.viewVariant;
        UseLit(currentVariant);
      }
      if (culling) {
        if (first.doubleSided)
          glDisable(GL_CULL_FACE);
        else
          glEnable(GL_CULL_FACE);
      }
    }
    glDrawElementsInstanced(GL_TRIANGLES, lod.count, GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(static_cast<size_t>(lod.first) * sizeof(uint32_t)),
                            static_cast<GLsizei>(end - begin));
    ++drawCalls_;
    triangles_ += static_cast<int64_t>(lod.count / 3) * static_cast<int64_t>(end - begin);
    HandOver();
    begin = end;
  }
  if (culling) glEnable(GL_CULL_FACE);
}

}  // namespace ql::gl

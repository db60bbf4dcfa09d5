#pragma once
// What each of the device's six quality levels costs: the 3D view's resolution, the shadow map,
// multisampling and how far the world is drawn. Settings offer levels 0, 2 and 5.
namespace ql::gl {

struct QualitySettings {
  float renderScale;   // of the window's pixels, for the 3D view (the UI stays sharp)
  int shadowMapSize;   // 0: no shadows at all
  int msaaSamples;     // 0: none
  float drawDistance;  // metres; fog closes in before it
  float lodBias;       // above 1 keeps detailed meshes further out
  bool wideSoftShadows;  // soft shadows filter four taps instead of one (four times the cost)
  bool trilinear;        // textures blend between mip levels (else the nearest level alone)
  float vertexLitBeyond;  // metres: what lies wholly further is lit at its corners (0: nothing)
  int cardsFromLevel;     // the level of detail from which a far card stands in for its model
};

QualitySettings QualityFor(int level);

}  // namespace ql::gl

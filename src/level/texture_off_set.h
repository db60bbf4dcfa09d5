#pragma once
// A surface whose main texture scrolls sideways with game time: running water, flowing lava.
#include "platform/object.h"
#include "platform/reflection.h"
#include "platform/render.h"

class TextureOffSet : public ql::Component {
  QL_COMPONENT(TextureOffSet)
 public:
  float scrollSpeed = -0.2f;  // texture widths per second
  ql::Ref<ql::Renderer> rend;

  static constexpr const char* kTextureProperty = "_MainTex";

  void Start() override;
  void FixedUpdate() override;
};

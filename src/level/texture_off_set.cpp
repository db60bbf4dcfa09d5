#include "level/texture_off_set.h"

#include "platform/log.h"
#include "platform/time.h"

void TextureOffSet::Start() {
  rend = GetComponent<ql::Renderer>();
  if (!rend) ql::Log::Warning(ql::Str("TextureOffSet on ", gameObject().path(), ": no renderer to scroll"));
}

// Driven by the game clock rather than accumulated, so a paused game holds the surface still
// and the offset never drifts from the time shown.
void TextureOffSet::FixedUpdate() {
  if (!rend) return;
  if (ql::Ref<ql::Material> material = rend->material())
    material->SetTextureOffset(kTextureProperty, glm::vec2(ql::Time::time() * scrollSpeed, 0.0f));
}

QL_REGISTER_COMPONENT(TextureOffSet) {
  t.Field("scrollSpeed", &TextureOffSet::scrollSpeed);
  t.Field("rend", &TextureOffSet::rend);
}

#pragma once
// Sits on the destination marker's sprite and tells the vehicle manager whether the marker is on
// screen, so that the guide arrow shows only while the player cannot see where to go.
#include "platform/object.h"
#include "platform/reflection.h"

class DotManager : public ql::Component {
  QL_COMPONENT(DotManager)
 public:
  void Start() override;
  void OnBecameVisible() override;
  void OnBecameInvisible() override;

 private:
  bool SeenNow() const;
  static void Report(bool visible);
};

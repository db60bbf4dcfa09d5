#pragma once
// A marker the level designer may place; it carries nothing and nothing reads it.
#include "platform/reflection.h"

class ObjectivesModel : public ql::Component {
  QL_COMPONENT(ObjectivesModel)
};

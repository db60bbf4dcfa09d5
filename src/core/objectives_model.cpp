/*
 * Registers the marker component with an empty body, as it has no fields.
 */
#include "core/objectives_model.h"

QL_REGISTER_COMPONENT(ObjectivesModel) {}

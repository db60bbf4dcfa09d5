/*
 * Registers PointModel and its one field, numSec, under that name.
 */
#include "core/point_model.h"

QL_REGISTER_COMPONENT(PointModel) { t.Field("numSec", &PointModel::numSec); }

/*
 * Registers each LevelModel field by name and member pointer for the reflection layer. A member
 * added to the class stays unregistered until it gets a line here.
 */
#include "core/level_model.h"

QL_REGISTER_COMPONENT(LevelModel) {
  t.Field("stuntLevel", &LevelModel::stuntLevel);
  t.Field("hasCutScene", &LevelModel::hasCutScene);
  t.Field("isCustomer", &LevelModel::isCustomer);
  t.Field("isCriminal", &LevelModel::isCriminal);
  t.Field("parkingLevel", &LevelModel::parkingLevel);
  t.Field("isSpy", &LevelModel::isSpy);
  t.Field("isCop", &LevelModel::isCop);
  t.Field("numOfCustomer", &LevelModel::numOfCustomer);
  t.Field("levelText", &LevelModel::levelText);
  t.Field("cutSceneTime", &LevelModel::cutSceneTime);
}

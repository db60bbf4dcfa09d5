#pragma once
// Traffic cars from the shipped prefab on paths built in code, for the traffic tests: a looping
// or open path of evenly spaced waypoints, a player's vehicle body to drive into a car's zone,
// and the seed that makes a car choose a given waypoint for its random stop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/physics.h"
#include "platform/scene_manager.h"
#include "platform/time.h"
#include "vehicle/character_manager_controller.h"
#include "vehicle/traffic_car_controller.h"
#include "vehicle/trafic_trigger.h"

namespace traffictest {

using ql::GameObject;
using ql::Ref;

// One waypoint a second at the speed the cars are given here.
constexpr float kSpacing = 6.0f;
constexpr float kSpeed = 6.0f;

struct Car {
  Ref<GameObject> root;
  Ref<TrafficCarController> controller;
  Ref<ql::PathMover> mover;
  Ref<ql::Collider> frontTrigger;
  Ref<ql::Collider> body;
  Ref<GameObject> indicator() const { return root->child(0); }
  Ref<ql::AudioSource> horn() const { return root->FindChild("Horn")->GetComponent<ql::AudioSource>(); }
  bool stopped() const { return mover->isPaused(); }
};

class TrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ql::Log::SetEcho(false);
    ql::Log::Clear();
    ql::EngineConfig config;
    config.assetsRoot = QL_SOURCE_ASSETS;
    config.bootPrefab = "";
    ql::Engine::Init(config);
  }
  void TearDown() override {
    ql::Engine::Shutdown();
    ql::Log::SetEcho(true);
  }

  // `count` waypoints: on a straight line along +z from `start`, or round a regular polygon
  // whose sides are all kSpacing long when `loop` is set.
  static Ref<GameObject> MakePath(int count, bool loop, glm::vec3 start = glm::vec3(0.0f)) {
    Ref<GameObject> path = ql::CreateGameObject("Path");
    const float radius = kSpacing / (2.0f * std::sin(3.14159265f / static_cast<float>(count)));
    for (int i = 0; i < count; ++i) {
      Ref<GameObject> w = ql::CreateGameObject("W" + std::to_string(i), path.get());
      if (loop) {
        const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(count);
        w->transform().SetPosition(start + glm::vec3(radius * std::sin(a), 0.0f, -radius * std::cos(a)));
      } else {
        w->transform().SetPosition(start + glm::vec3(0.0f, 0.0f, kSpacing * static_cast<float>(i)));
      }
    }
    return path;
  }

  // The first seed whose first draw makes a car choose `point` for its random stop.
  static uint64_t SeedFor(int point) {
    for (uint64_t s = 1; s < 100000; ++s) {
      ql::Device::Reset(s);
      if (ql::Device::RandomRange(0, TrafficCarController::kLastStopPoint + 1) == point) return s;
    }
    ADD_FAILURE() << "no seed draws " << point;
    return 0;
  }

  // A car from the prefab on `path`, started in the next frame with the random stop at `point`.
  static Car SpawnCar(const Ref<GameObject>& path, bool loop, int point) {
    const GameObject* prefab = ql::LoadPrefab("traffic_car");
    EXPECT_TRUE(prefab);
    Ref<GameObject> holder = ql::CreateGameObject("Traffic");
    holder->SetActive(false);
    Car car;
    car.root = ql::Instantiate(*prefab, holder.get());
    car.mover = car.root->GetComponent<ql::PathMover>();
    car.mover->path = path;
    car.mover->loop = loop;
    car.mover->speed = kSpeed;
    car.mover->turnSpeed = 0.0f;
    car.controller = car.root->GetComponent<TrafficCarController>();
    car.frontTrigger = car.root->FindChild("FrontTrigger")->GetComponent<ql::Collider>();
    car.body = car.root->GetComponent<ql::Collider>();
    ql::Device::Reset(SeedFor(point));
    holder->SetActive(true);
    ql::Engine::RunFrames(1);
    return car;
  }

  // The player's vehicle as a car's zone sees it: a body tagged "Bike".
  static Ref<ql::Collider> MakeBike() {
    Ref<GameObject> bike = ql::CreateGameObject("Bike");
    bike->tag = "Bike";
    bike->transform().SetPosition({100.0f, 0.0f, 0.0f});
    bike->AddComponent<ql::Rigidbody>()->isKinematic = true;
    return bike->AddComponent<ql::BoxCollider>();
  }

  static Ref<ql::Collider> MakeTagged(const std::string& tag) {
    Ref<GameObject> o = ql::CreateGameObject(tag + " thing");
    o->tag = tag;
    o->transform().SetPosition({-100.0f, 0.0f, 0.0f});
    return o->AddComponent<ql::BoxCollider>();
  }

  static void Seconds(double s) { ql::Engine::RunFrames(static_cast<int>(std::lround(s * 60.0))); }
};

}  // namespace traffictest

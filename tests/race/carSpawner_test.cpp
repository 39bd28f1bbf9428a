// The opponent spawner: every kind of opponent is placed inside the spawner's lateral range, and a
// truck, wider than a car, keeps its margins inside it on either side.
#include <set>
#include <string>

#include "race_fixture.hpp"

namespace {

class Spawner : public racetest::RaceFixture {};

TEST_F(Spawner, OpponentsStayInTheRangeAndTrucksKeepTheirMargins) {
    withTraffic = true;
    startRace();
    auto& w = engine->world();
    auto* spawner = w.findObjectOfType<carSpawner>();
    ASSERT_NE(spawner, nullptr);
    spawner->StopSpawn();
    ASSERT_FALSE(spawner->trucks.empty());
    std::set<std::string> truckNames;
    for (const auto& t : spawner->trucks)
        if (t) truckNames.insert(t->name + "(Clone)");
    struct Range {
        const char* what;
        float x1, x2;
    };
    for (const Range r : {Range{"the open road", carSpawner::kRoadX1, carSpawner::kRoadX2}, Range{"a narrow range", -0.4f, 0.5f}}) {
        SCOPED_TRACE(r.what);
        spawner->x1SpawnPos = r.x1;
        spawner->x2SpawnPos = r.x2;
        int trucks = 0, nearAnEdge = 0;
        std::string outside;  // the opponents placed where they may not be
        for (int i = 0; i < 1500; ++i) {
            engine::GameObject* o = spawner->spawnOne();
            if (!o) continue;
            const float x = o->transform().position().x;
            const bool truck = truckNames.count(o->name) > 0;
            const float lo = truck ? r.x1 + carSpawner::kTruckMarginLeft : r.x1;
            const float hi = truck ? r.x2 - carSpawner::kTruckMarginRight : r.x2;
            if ((x < lo || x > hi) && outside.size() < 300) outside += " " + o->name + " x=" + std::to_string(x);
            trucks += truck;
            if (!truck && (x < r.x1 + carSpawner::kTruckMarginLeft || x > r.x2 - carSpawner::kTruckMarginRight)) ++nearAnEdge;
            w.destroy(o);
            if (i % 100 == 0) run(1);
        }
        EXPECT_EQ(outside, "");
        EXPECT_GT(trucks, 50) << "trucks are drawn";
        EXPECT_GT(nearAnEdge, 0) << "cars do come closer to the edges than a truck may";
    }
}

}  // namespace

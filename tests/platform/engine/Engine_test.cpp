// The engine core: frame order, delayed calls, routines, destroy, clones, scenes, main-thread queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.hpp"
#include "platform/core/MainQueue.hpp"
#include "platform/core/Services.hpp"
#include "support/SceneStandIn.hpp"

using namespace engine;
using core::MainQueue;

namespace {

// One list shared by the recorders, the systems and the routines, so that the order between them
// can be checked and not just the order within each.
std::vector<std::string> g_log;

// Writes each engine callback to g_log as id.event. The id is read when the callback runs, so a
// test that sets it after addComponent still sees "r.awake" if awake has run by then.
class Recorder : public Cloneable<Recorder> {
public:
    std::string id = "r";
    Recorder() {
        // invoke() finds a method by this registered text; a name that was not registered is
        // ignored, as InvokeStateAndUnknownMethod checks.
        registerMethod("Ping", &Recorder::Ping);
        registerMethod("Pong", &Recorder::Pong);
    }
    void awake() override { g_log.push_back(id + ".awake"); }
    void start() override { g_log.push_back(id + ".start"); }
    void update() override { g_log.push_back(id + ".update"); }
    void fixedUpdate() override { g_log.push_back(id + ".fixed"); }
    void onDestroy() override { g_log.push_back(id + ".destroy"); }
    void Ping() { g_log.push_back(id + ".Ping"); }
    void Pong() { g_log.push_back(id + ".Pong"); }
};

class SystemRecorder : public EngineSystem {
public:
    void beginFrame() override { g_log.push_back("sys.begin"); }
    void physicsStep(float) override { g_log.push_back("sys.physics"); }
    void render() override { g_log.push_back("sys.render"); }
};

// Never returns by itself: it ends only when it is stopped or its owner goes. The tag is taken by
// value because the coroutine outlives the call that made it, and a reference to a temporary would
// dangle after the first wait.
Routine waitFixedThenLog(std::string tag) {
    for (;;) {
        co_await waitForFixedUpdate();
        g_log.push_back(tag);
    }
}

Routine waitSecondsThenLog(float s, std::string tag) {
    co_await waitForSeconds(s);
    g_log.push_back(tag);
}

// Logs before it waits, so the first tag appears inside startRoutine and each later one in a
// following frame.
Routine nextFrameLoop(std::string tag) {
    for (;;) {
        g_log.push_back(tag);
        co_await nextFrame();
    }
}

// Exactly one physics step of 0.02 s per frame.
constexpr float kStep = 0.02f;

// Gives each test its own engine and an empty log and queue. The queue is global to the process,
// so it is emptied on both sides of a test: before, against leftovers of other tests, and after,
// while the engine that queued work may refer to still exists.
class EngineCore : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        MainQueue::global().clear();
    }
    void TearDown() override { MainQueue::global().clear(); }
    // Must be declared before w, which is bound to this engine's world when the fixture is built.
    Engine engine;
    World& w = engine.world();
};

TEST_F(EngineCore, FrameOrderAcrossTwoFramesWithTwoPhysicsSteps) {
    engine.addSystem(std::make_unique<SystemRecorder>());
    auto& a = w.createObject("A").addComponent<Recorder>();
    a.id = "a";  // awake already ran as "r"; set before anything else is logged
    // Drops the "r.awake" that addComponent logged, so the expected list starts with the first
    // frame.
    g_log.clear();
    a.startRoutine("fixed", waitFixedThenLog("a.afterStep"));
    // Due at 0.01 s, so it falls within the first frame of 0.02 s, yet it runs after that frame's
    // update and not at the start.
    a.invoke("Ping", 0.01f);
    MainQueue::global().post([] { g_log.push_back("queue"); });
    engine.frame(kStep);
    engine.frame(kStep);
    // Start, the queue item and the delayed call occur once, in frame 1. In both frames the
    // routine waiting for the fixed update resumes after the physics step and before update.
    std::vector<std::string> expected = {
        // frame 1
        "sys.begin", "queue", "a.start", "a.fixed", "sys.physics", "a.afterStep", "a.update", "a.Ping", "sys.render",
        // frame 2
        "sys.begin", "a.fixed", "sys.physics", "a.afterStep", "a.update", "sys.render"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(EngineCore, FramesWithoutPhysicsStepStillUpdate) {
    w.createObject("A").addComponent<Recorder>();
    g_log.clear();
    // 0.005 s is a quarter of a step, so neither fixedUpdate nor a physics step is due, but start
    // and update do not depend on one.
    engine.frame(0.005f);  // accumulator below one step
    EXPECT_EQ(g_log, (std::vector<std::string>{"r.start", "r.update"}));
}

TEST_F(EngineCore, DelayedCalls) {
    struct Case {
        const char* name;
        std::function<void(Engine&, Recorder&)> act;
        std::vector<std::string> expected;
    };
    // In the second case Ping is due at 0.05 s, and Pong and the other Ping at 0.1 s. The tie goes
    // to the one issued first, so the order is Ping, Pong, Ping.
    std::vector<Case> cases = {
        {"same name twice runs twice",
         [](Engine&, Recorder& r) { r.invoke("Ping", 0.05f); r.invoke("Ping", 0.1f); },
         {"r.Ping", "r.Ping"}},
        {"order by due time then by issue",
         [](Engine&, Recorder& r) { r.invoke("Pong", 0.1f); r.invoke("Ping", 0.05f); r.invoke("Ping", 0.1f); },
         {"r.Ping", "r.Pong", "r.Ping"}},
        {"cancel by name",
         [](Engine&, Recorder& r) { r.invoke("Ping", 0.05f); r.invoke("Pong", 0.05f); r.cancelInvoke("Ping"); },
         {"r.Pong"}},
        {"owner destroyed drops its calls",
         [](Engine& e, Recorder& r) { r.invoke("Ping", 0.05f); e.world().destroy(r.gameObject()); },
         {"r.destroy"}},
        {"hidden object keeps its calls",
         [](Engine&, Recorder& r) { r.invoke("Ping", 0.05f); r.gameObject().setActive(false); },
         {"r.Ping"}},
        {"time scale 0 freezes them",
         [](Engine& e, Recorder& r) { r.invoke("Ping", 0.05f); e.time().timeScale = 0; },
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case, because some cases destroy the object or set the time
        // scale to 0 and would spoil the next one.
        Engine e;
        auto& obj = e.world().createObject("X");
        auto& r = obj.addComponent<Recorder>();
        e.frame(kStep);  // started
        struct Quiet : Cloneable<Quiet> {};
        g_log.clear();
        c.act(e, r);
        // 20 frames of 0.02 s make 0.4 s, well past the longest delay of 0.1 s, so a call missing
        // from the log was dropped or frozen and not merely late.
        for (int i = 0; i < 20; ++i) e.frame(kStep);
        std::vector<std::string> calls;
        // The per-frame entries are left out: their number depends on the case, and only the
        // delayed calls and the destroy matter here.
        for (auto& l : g_log)
            if (l != "r.update" && l != "r.fixed") calls.push_back(l);
        EXPECT_EQ(calls, c.expected);
    }
}

TEST_F(EngineCore, InvokeStateAndUnknownMethod) {
    auto& r = w.createObject("X").addComponent<Recorder>();
    r.invoke("Ping", 1.f);
    EXPECT_TRUE(r.isInvoking("Ping"));
    EXPECT_FALSE(r.isInvoking("Pong"));
    r.invoke("NoSuchMethod", 0.f);  // logged, ignored
    EXPECT_FALSE(r.isInvoking("NoSuchMethod"));
    // Without a name it cancels all pending calls of the component, here the Ping still waiting
    // for its 1 s.
    r.cancelInvoke();
    EXPECT_FALSE(r.isInvoking());
}

TEST_F(EngineCore, RoutinesWaitStopAndDieWithOwner) {
    auto& obj = w.createObject("X");
    auto& r = obj.addComponent<Recorder>();
    engine.frame(kStep);
    g_log.clear();
    // The wait needs five frames: after four, 0.08 s have passed and nothing is logged, and the
    // fifth brings it to 0.10 s. The routine then returns and no longer counts as running.
    r.startRoutine("wait", waitSecondsThenLog(0.1f, "waited"));
    r.startRoutine("loop", nextFrameLoop("tick"));  // runs at once up to its first wait
    EXPECT_EQ(g_log, (std::vector<std::string>{"tick"}));
    EXPECT_TRUE(r.isRoutineRunning("wait"));
    g_log.clear();
    for (int i = 0; i < 4; ++i) engine.frame(kStep);  // 0.08 s
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "tick"), 4);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "waited"), 0);
    engine.frame(kStep);  // 0.10 s
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "waited"), 1);
    EXPECT_FALSE(r.isRoutineRunning("wait"));

    r.stopRoutine("loop");
    g_log.clear();
    engine.frame(kStep);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "tick"), 0);

    // Owner destroyed mid-wait: the routine ends silently.
    r.startRoutine("wait", waitSecondsThenLog(0.05f, "late"));
    w.destroy(obj);
    // 0.10 s in all, twice the wait, so the routine would have logged "late" if it had outlived
    // its owner.
    for (int i = 0; i < 5; ++i) engine.frame(kStep);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "late"), 0);
}

class SelfStopper : public Cloneable<SelfStopper> {
public:
    int runs = 0;
    // The coroutine works on this component's members through its this pointer, so it must not be
    // resumed once the component is gone.
    Routine body() {
        ++runs;
        stopRoutine("self");  // stopping itself from inside is safe
        co_await nextFrame();
        ++runs;
    }
};

TEST_F(EngineCore, RoutineStoppingItselfEndsAtItsWait) {
    auto& s = w.createObject("X").addComponent<SelfStopper>();
    s.startRoutine("self", s.body());
    for (int i = 0; i < 3; ++i) engine.frame(kStep);
    // The code up to the wait still runs after stopRoutine, but the second increment is never
    // reached, so the count stays at 1.
    EXPECT_EQ(s.runs, 1);
    EXPECT_FALSE(s.isRoutineRunning("self"));
}

TEST_F(EngineCore, TimeScaleZeroFreezesStepsAndWaits) {
    auto& r = w.createObject("X").addComponent<Recorder>();
    engine.frame(kStep);
    r.startRoutine("wait", waitSecondsThenLog(0.01f, "waited"));
    engine.time().timeScale = 0;
    g_log.clear();
    // Update goes on at time scale 0, once in each of the 10 frames, while the fixed step and the
    // timed wait follow scaled time and stand still.
    for (int i = 0; i < 10; ++i) engine.frame(kStep);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "r.fixed"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "waited"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "r.update"), 10);
    engine.time().timeScale = 1;
    // One frame of 0.02 s at normal scale covers the 0.01 s wait, which was kept through the
    // freeze and not lost.
    engine.frame(kStep);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "waited"), 1);
}

TEST_F(EngineCore, DestroyIsDeferredAndHandlesGoMissing) {
    auto& parent = w.createObject("P");
    auto& child = w.createObject("C", &parent);
    auto& rc = child.addComponent<Recorder>();
    // The handles can be asked after the object is gone. The plain references parent, child and rc
    // dangle once the frame has ended and must not be used after it.
    ObjectRef pref(&parent), cref(&child);
    Ref<Recorder> compRef(&rc);
    w.destroy(parent);
    EXPECT_TRUE(pref && cref && compRef);        // still there until the end of the frame
    EXPECT_EQ(w.find("P"), nullptr);             // but no longer found
    engine.frame(kStep);
    EXPECT_FALSE(pref);
    EXPECT_FALSE(cref);                          // children go with their parent
    EXPECT_FALSE(compRef);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "r.destroy"), 1);
    // The cast picks the overload that takes a pointer, the only one that can be given null.
    w.destroy(static_cast<GameObject*>(nullptr));  // harmless
}

TEST_F(EngineCore, TemplatesAndClones) {
    auto& tpl = w.createTemplate("Enemy");
    tpl.tag = "Enemy Car";
    // A child made under a template belongs to the template too: it is neither active nor found by
    // name.
    auto& wheel = w.createObject("Wheel", &tpl);
    tpl.addComponent<Recorder>().id = "tpl";
    EXPECT_TRUE(g_log.empty());                              // templates never wake
    EXPECT_EQ(w.find("Enemy"), nullptr);
    EXPECT_EQ(w.findWithTag("Enemy Car"), nullptr);
    EXPECT_EQ(w.find("Wheel"), nullptr);
    EXPECT_FALSE(wheel.activeInHierarchy());

    auto& a = w.instantiate(tpl, Vec3{1, 2, 0});
    EXPECT_EQ(a.name, "Enemy(Clone)");
    EXPECT_EQ(a.tag, "Enemy Car");
    EXPECT_EQ(a.transform().position(), (Vec3{1, 2, 0}));
    ASSERT_NE(a.findChild("Wheel"), nullptr);
    EXPECT_EQ(a.getComponent<Recorder>()->id, "tpl");
    // The clone's fields are copied before it wakes; otherwise the log would show "r.awake" with
    // the default id.
    EXPECT_EQ(g_log, (std::vector<std::string>{"tpl.awake"}));
    EXPECT_EQ(w.findWithTag("Enemy Car"), &a);

    tpl.getComponent<Recorder>()->id = "changed";  // changes to the template carry into later clones
    auto& b = w.instantiate(tpl);
    EXPECT_EQ(b.getComponent<Recorder>()->id, "changed");
    // Fields are copied at the moment of instantiate, so a later change to the template leaves
    // earlier clones as they were. The template itself is not counted among the two tagged objects
    // below.
    EXPECT_EQ(a.getComponent<Recorder>()->id, "tpl");
    EXPECT_EQ(w.findGameObjectsWithTag("Enemy Car").size(), 2u);
}

class Holder : public Cloneable<Holder> {
public:
    ObjectRef target;
    // A component that holds references must pass each of them to the map here. One left out would
    // still point into the original, so a cloned Holder would act on the template's Smoke.
    void remapReferences(const CloneMap& map) override { map.remap(target); }
};

TEST_F(EngineCore, CloneRepointsReferencesIntoItsOwnHierarchy) {
    auto& tpl = w.createTemplate("Car");
    auto& smoke = w.createObject("Smoke", &tpl);
    auto& outside = w.createObject("Outside");
    tpl.addComponent<Holder>().target = &smoke;
    auto& h2 = w.createObject("H2");
    h2.addComponent<Holder>().target = &outside;
    auto& clone = w.instantiate(tpl);
    EXPECT_EQ(clone.getComponent<Holder>()->target.get(), clone.findChild("Smoke"));
    auto& clone2 = w.instantiate(h2);
    EXPECT_EQ(clone2.getComponent<Holder>()->target.get(), &outside);  // outside references stay
}

TEST_F(EngineCore, AwakeWaitsForActivationAndSceneBuild) {
    auto& hidden = w.createObject("Hidden");
    hidden.setActive(false);
    // Adding to a hidden object does not wake the component, which leaves time to set the id: the
    // log says "h.awake", not "r.awake".
    hidden.addComponent<Recorder>().id = "h";
    EXPECT_TRUE(g_log.empty());
    hidden.setActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"h.awake"}));

    g_log.clear();
    // Between beginBuild and endBuild awake is held back even for active objects, so a component
    // can be wired up completely before its awake reads its fields.
    w.beginBuild();
    auto& r = w.createObject("B").addComponent<Recorder>();
    r.id = "b";  // wired before awake, as a scene builder does
    EXPECT_TRUE(g_log.empty());
    w.endBuild();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.awake"}));
}

TEST_F(EngineCore, SceneLoads) {
    testsupport::SceneStandIn a("CoreTestA", [](World& world) { world.createObject("FromA").addComponent<Recorder>().id = "a"; });
    testsupport::SceneStandIn b("CoreTestB", [](World& world) { world.createObject("FromB"); });
    engine.loadSceneNow("CoreTestA");
    auto& music = w.createObject("Music");
    // Keeping an object keeps its children as well: Track is never marked itself and was added
    // after the call, yet it survives the load with Music.
    w.dontDestroyOnLoad(music);
    auto& musicChild = w.createObject("Track", &music);
    ObjectRef fromA(w.find("FromA"));
    ASSERT_TRUE(fromA);

    // Only a request: the load happens in the next frame, and the first one made wins. The later
    // valid name and the unknown one do not replace it.
    engine.loadScene("CoreTestB");
    engine.loadScene("CoreTestA");  // later request of the same frame is dropped
    engine.loadScene("NoSuchScene");
    engine.frame(kStep);
    EXPECT_EQ(engine.activeScene(), "CoreTestB");
    EXPECT_FALSE(fromA);
    EXPECT_NE(w.find("FromB"), nullptr);
    EXPECT_EQ(w.find("Music"), &music);
    EXPECT_EQ(w.find("Track"), &musicChild);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "a.destroy"), 1);
}

TEST_F(EngineCore, MainQueueNeverRunsInlineAndKeepsOrder) {
    std::vector<int> order;
    auto& queue = MainQueue::global();
    // The nested post must wait for the next drain. If a drain also took what was posted during
    // it, an item that posts itself again would keep the frame from ever ending.
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });  // posted while draining: next frame
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    engine.frame(kStep);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    engine.frame(kStep);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Bound to an owner that is gone by delivery time: dropped.
    auto& r = w.createObject("Owner").addComponent<Recorder>();
    bool ran = false;
    queue.post(r.lifetime(), [&] { ran = true; });
    w.destroy(r.gameObject());
    engine.frame(kStep);  // the destroy happens at the end of this frame, after the drain
    EXPECT_TRUE(ran);
    ran = false;
    auto& r2 = w.createObject("Owner2").addComponent<Recorder>();
    // The lifetime is taken while the component exists, since r2 may not be touched after the
    // frame that destroys it. Posted with an ended lifetime, the item is dropped when the queue
    // runs.
    auto lt = r2.lifetime();
    w.destroy(r2.gameObject());
    engine.frame(kStep);
    queue.post(lt, [&] { ran = true; });
    engine.frame(kStep);
    EXPECT_FALSE(ran);
}

TEST_F(EngineCore, TransformHierarchy) {
    auto& p = w.createObject("P");
    p.transform().localPosition = {10, 0, 0};
    p.transform().localRotation = 90;
    p.transform().localScale = {2, 2, 1};
    auto& c = w.createObject("C", &p);
    c.transform().localPosition = {1, 0, 0};
    // Scale, then rotation, then translation: (1, 0) doubled is (2, 0), turned by 90 degrees (0,
    // 2), moved by the parent's (10, 0) it becomes (10, 2).
    Vec3 wp = c.transform().position();
    EXPECT_NEAR(wp.x, 10, 1e-4);
    EXPECT_NEAR(wp.y, 2, 1e-4);
    // Sets the world position, so the parent's transform has to be undone. The local position that
    // lands on the origin is (0, 5): doubled (0, 10), turned (-10, 0), moved (0, 0).
    c.transform().setPosition({0, 0, 0});
    Vec3 back = c.transform().position();
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    EXPECT_NEAR(c.transform().rotation(), 90, 1e-4);
    EXPECT_EQ(p.findChild("C"), &c);
}

// ---- faults found in review ----

TEST(EngineLifetime, EnginesEndingOutOfOrderLeaveTheNewestCurrent) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    // The end of an older engine must not clear or move the current one, or world() and the object
    // handles used below would lose their engine.
    first.reset();  // the older one ends first
    ASSERT_TRUE(Engine::hasCurrent());
    EXPECT_EQ(&Engine::current(), second.get());
    auto& o = world().createObject("Still here");
    EXPECT_EQ(ObjectRef(&o).get(), &o);
    second.reset();
    EXPECT_FALSE(Engine::hasCurrent());
}

// An engine is the screens of the context it was given while it runs, and only of that one; when it
// ends, the context's screens go back to the newest engine still running on it, or to none.
TEST(EngineLifetime, AnEngineIsTheScreensOfItsContextWhileItRuns) {
    auto shared = std::make_shared<core::Services>();
    auto other = std::make_shared<core::Services>();
    {
        Engine alone({.screenWidth = 640, .screenHeight = 960, .services = shared});
        // An assertion that ends the test, because the next lines follow this pointer.
        ASSERT_EQ(shared->screens, &alone);
        EXPECT_EQ(shared->screens->screenWidth(), 640);
        EXPECT_EQ(shared->screens->screenHeight(), 960);
        EXPECT_EQ(other->screens, nullptr);
    }
    EXPECT_EQ(shared->screens, nullptr);

    // Engines in sequence on one context: each has it while it runs.
    for (int run = 0; run < 2; ++run) {
        Engine next({.services = shared});
        EXPECT_EQ(shared->screens, &next) << "run " << run;
    }
    EXPECT_EQ(shared->screens, nullptr);

    // Overlapping engines, ending out of order, and one on another context in between.
    auto first = std::make_unique<Engine>(EngineConfig{.services = shared});
    auto second = std::make_unique<Engine>(EngineConfig{.services = shared});
    auto elsewhere = std::make_unique<Engine>(EngineConfig{.services = other});
    // The newest engine on a context is its screens, and an engine on another context, though
    // created later, does not change that.
    EXPECT_EQ(shared->screens, second.get());
    EXPECT_EQ(other->screens, elsewhere.get());
    second.reset();  // the newer one ends first: the older takes the context back
    EXPECT_EQ(shared->screens, first.get());
    EXPECT_EQ(other->screens, elsewhere.get());
    elsewhere.reset();
    EXPECT_EQ(other->screens, nullptr);
    EXPECT_EQ(shared->screens, first.get());
    second = std::make_unique<Engine>(EngineConfig{.services = shared});
    first.reset();  // the older one ends first: the newer keeps the context
    EXPECT_EQ(shared->screens, second.get());
    second.reset();
    EXPECT_EQ(shared->screens, nullptr);

    // An engine given no context publishes nowhere.
    Engine none;
    EXPECT_EQ(shared->screens, nullptr);
}

// A copy of a context (a test's variant of the store's) has no engine until one runs on it, and
// assigning a context keeps the engine that runs on it.
TEST(EngineLifetime, ACopiedContextHasNoScreensOfItsOwnYet) {
    auto original = std::make_shared<core::Services>();
    Engine running({.services = original});
    auto copy = std::make_shared<core::Services>(*original);
    EXPECT_EQ(copy->screens, nullptr);
    {
        Engine onCopy({.services = copy});
        *original = *copy;
        // Assignment leaves screens alone on both sides. Had the pointer been copied, the original
        // would point at onCopy, which ends with this block.
        EXPECT_EQ(original->screens, &running);
        EXPECT_EQ(copy->screens, &onCopy);
    }
    EXPECT_EQ(copy->screens, nullptr);
    EXPECT_EQ(original->screens, &running);
}

// Routine "outer" starts "inner", and inner stops outer while outer is still running below it.
class NestedStopper : public Cloneable<NestedStopper> {
public:
    std::vector<std::string> log;
    Routine outer() {
        log.push_back("outer begins");
        // Inner runs at once, inside this call, so its stopRoutine reaches outer while outer is
        // still executing. Outer's coroutine must stay alive until it reaches its own wait.
        startRoutine("inner", inner());
        log.push_back("outer goes on");  // outer runs to its next wait, then ends
        co_await nextFrame();
        log.push_back("outer resumed");
    }
    Routine inner() {
        stopRoutine("outer");
        log.push_back("inner stopped outer");
        co_await nextFrame();
        log.push_back("inner resumed");
    }
};

TEST_F(EngineCore, ARoutineStoppedByARoutineItStartedEndsAtItsWait) {
    auto& s = w.createObject("X").addComponent<NestedStopper>();
    s.startRoutine("outer", s.outer());
    // Outer stops counting as running as soon as it is stopped, although it still logged "outer
    // goes on" afterwards. Inner is untouched and resumes in the next frame.
    EXPECT_FALSE(s.isRoutineRunning("outer"));
    EXPECT_TRUE(s.isRoutineRunning("inner"));
    for (int i = 0; i < 3; ++i) engine.frame(kStep);
    EXPECT_EQ(s.log, (std::vector<std::string>{"outer begins", "inner stopped outer", "outer goes on", "inner resumed"}));
}

TEST_F(EngineCore, CloneUnderItsOwnChildCopiesTheOriginalTreeOnce) {
    auto& row = w.createObject("Row");
    auto& cell = w.createObject("Cell", &row);
    w.createObject("Label", &cell);
    // The new parent lies inside the tree being copied. If the copy were attached before the
    // children had been read, it would find itself among them and copy itself again.
    auto& copy = w.instantiate(row, &cell);
    EXPECT_EQ(copy.parent(), &cell);
    ASSERT_EQ(copy.children().size(), 1u);
    EXPECT_EQ(copy.children()[0]->name, "Cell");
    ASSERT_EQ(copy.children()[0]->children().size(), 1u);
    EXPECT_EQ(copy.children()[0]->children()[0]->name, "Label");
    EXPECT_EQ(cell.children().size(), 2u);  // its label and the copy
    // Here the new parent is the original itself. Row has one child at this time, so the clone has
    // one as well and does not contain itself.
    auto& self = w.instantiate(row, &row);
    EXPECT_EQ(self.children().size(), 1u);
}

TEST_F(EngineCore, AThrowingQueueItemIsLoggedAndTheOthersStillRun) {
    std::vector<int> ran;
    auto& queue = MainQueue::global();
    queue.post([&] { ran.push_back(1); });
    queue.post([] { throw std::runtime_error("bad record"); });
    // Not a std::exception, so a handler for that type alone would let it escape and take the rest
    // of the queue with it.
    queue.post([] { throw 42; });
    queue.post([&] { ran.push_back(4); });
    EXPECT_NO_THROW(engine.frame(kStep));
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

struct Thrower : Cloneable<Thrower> {
    Thrower() { registerMethod("Boom", &Thrower::Boom); }
    void update() override { throw 7; }  // not a std::exception
    void Boom() { throw "boom"; }
};

TEST_F(EngineCore, ComponentCodeThrowingAnythingIsLoggedNotFatal) {
    auto& t = w.createObject("T").addComponent<Thrower>();
    // Both paths into component code are covered: update throws an int and the delayed call throws
    // a text pointer. The other object must still get its one update in the same frame.
    t.invoke("Boom", 0);
    auto& r = w.createObject("After").addComponent<Recorder>();
    r.id = "after";
    g_log.clear();
    EXPECT_NO_THROW(engine.frame(kStep));
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "after.update"), 1);
}

TEST_F(EngineCore, AZeroWaitStartedInUpdateResumesInTheNextFrame) {
    struct Starter : Cloneable<Starter> {
        int resumed = 0;
        bool begun = false;
        Routine zero() {
            // Even a wait of 0 s suspends. Started from update in frame 1, it resumes in frame 2,
            // so resumed is 0 after the first frame and 1 after the second.
            co_await waitForSeconds(0);
            ++resumed;
        }
        void update() override {
            if (!begun) startRoutine("zero", zero());
            begun = true;
        }
    };
    auto& s = w.createObject("S").addComponent<Starter>();
    engine.frame(kStep);
    EXPECT_EQ(s.resumed, 0) << "a timed wait never ends in the frame it began";
    engine.frame(kStep);
    EXPECT_EQ(s.resumed, 1);
}

struct AddsOnDestroy : Cloneable<AddsOnDestroy> {
    // Adds to the object's own components while the object is being destroyed. Eight of them make
    // it likely that storage has to grow while the engine is still going through it.
    void onDestroy() override {
        for (int i = 0; i < 8; ++i) gameObject().addComponent<Recorder>().id = "late";
    }
};

TEST_F(EngineCore, ComponentsAddedInOnDestroyGoWithTheObject) {
    auto& o = w.createObject("O");
    o.addComponent<AddsOnDestroy>();
    o.addComponent<Recorder>().id = "first";
    w.destroy(o);
    engine.frame(kStep);
    EXPECT_EQ(w.find("O", true), nullptr);
    // Covers the first Recorder and the eight late ones: none may outlive the object they were
    // added to.
    EXPECT_EQ(w.findObjectOfType<Recorder>(true), nullptr);
}

class BrokenSystem : public EngineSystem {
public:
    void afterUpdate() override { throw std::runtime_error("broken"); }
    // Still called after afterUpdate has thrown in the same frame: a system that fails in one
    // phase is not left out of the later ones.
    void render() override { g_log.push_back("rendered"); }
};

TEST_F(EngineCore, AThrowingSystemIsLoggedAndTheFrameGoesOn) {
    engine.addSystem(std::make_unique<BrokenSystem>());
    auto& r = w.createObject("X").addComponent<Recorder>();
    r.invoke("Ping", 0);
    g_log.clear();
    EXPECT_NO_THROW(engine.frame(kStep));
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "r.Ping"), 1);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "rendered"), 1);
}

TEST_F(EngineCore, ComponentsInChildrenOfAHiddenParentAreHidden) {
    auto& parent = w.createObject("Parent");
    auto& child = w.createObject("Child", &parent);
    w.createObject("Grandchild", &child).addComponent<Recorder>();
    parent.setActive(false);
    // The child is active itself and hidden only through its parent, so the search has to look at
    // the state of the whole line above it, not just at the object it starts from.
    EXPECT_EQ(child.getComponentInChildren<Recorder>(), nullptr);
    EXPECT_TRUE(child.getComponentsInChildren<Recorder>().empty());
    EXPECT_EQ(child.getComponentsInChildren<Recorder>(true).size(), 1u);
    parent.setActive(true);
    EXPECT_EQ(child.getComponentsInChildren<Recorder>().size(), 1u);
}

struct Hider : Cloneable<Hider> {
    void update() override { gameObject().setActive(false); }
};

TEST_F(EngineCore, AnObjectHiddenByOneComponentStopsUpdatingTheOthers) {
    auto& o = w.createObject("Panel");
    // Added before the Recorder so that its update comes first. The sibling's update must then be
    // skipped in the very same frame, which requires the active state to be checked again before
    // each component.
    o.addComponent<Hider>();
    o.addComponent<Recorder>().id = "sibling";
    g_log.clear();
    engine.frame(kStep);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sibling.update"), 0);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "sibling.fixed"), 1);  // the step ran before the hiding
}

}  // namespace

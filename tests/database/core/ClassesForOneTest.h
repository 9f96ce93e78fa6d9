#pragma once
// Registers a module's classes for one test and takes them away at its end,
// unless they were registered before it began: a test that leaves classes
// behind changes what the tests after it see.

class ClassesForOneTest {
public:
  ClassesForOneTest(bool registered, void (*init)(), void (*uninit)()) : uninit_(registered ? nullptr : uninit) {
    init();
  }
  ~ClassesForOneTest() {
    if (uninit_) uninit_();
  }
  ClassesForOneTest(const ClassesForOneTest&) = delete;
  ClassesForOneTest& operator=(const ClassesForOneTest&) = delete;

private:
  void (*uninit_)();
};

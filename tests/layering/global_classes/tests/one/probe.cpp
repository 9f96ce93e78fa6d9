// Another test program has a Probe of its own: no fault.
class Probe {
  int count = 0;
};

// Defined again in another source of this test program: the fault.
class SharedFixture {
  int setUps = 0;
};

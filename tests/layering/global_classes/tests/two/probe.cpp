// Shares its name with the Probe of test program one, with another member.
class Probe {
  double reach = 0.0;
};

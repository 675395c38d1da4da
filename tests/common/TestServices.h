#pragma once
// The test servers' addresses and the figures of repeated measurements, shared by the tests
// and the benchmarks (no test framework needed).

#include <map>
#include <string>
#include <vector>

namespace vc::test {

// Every KEY=VALUE line of $VC_SERVICES_DIR/services.env (default /tmp/vc-test-services),
// as tests/services/start wrote them; empty when the servers were not started.
std::map<std::string, std::string> ServiceValues();
// Value of KEY there, or "" (the file is read once per program).
std::string ServiceValue(const std::string& AKey);

// The median of a series of measurements (the upper one of an even count); 0 when empty.
double Mediana(std::vector<double> AValores);

} // namespace vc::test

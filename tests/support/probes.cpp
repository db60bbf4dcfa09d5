/*
 * Defines the journal shared by the probes and registers them for reflection, where the early and
 * late variants take over Probe's entries and differ in their order value.
 */
#include "support/probes.h"

namespace qltest {

std::vector<std::string>& Journal() {
  // Created on first use and kept for the life of the process, so entries stay until somebody
  // clears them.
  static std::vector<std::string> journal;
  return journal;
}
void Note(const std::string& entry) { Journal().push_back(entry); }

QL_REGISTER_COMPONENT(Probe) {
  t.Field("label", &Probe::label);
  t.Field("throwInUpdate", &Probe::throwInUpdate);
  t.Method("Ping", &Probe::Ping);
  t.Method("Count", &Probe::Count);
}
QL_REGISTER_COMPONENT(EarlyProbe) {
  t.Base<Probe>();
  t.Order(-10);
}
QL_REGISTER_COMPONENT(LateProbe) {
  t.Base<Probe>();
  t.Order(10);
}
QL_REGISTER_COMPONENT(Ticker) {}
QL_REGISTER_COMPONENT(Linker) {
  t.Field("target", &Linker::target);
  t.Field("probe", &Linker::probe);
  t.Field("points", &Linker::points);
  t.Field("speed", &Linker::speed);
  t.Field("count", &Linker::count);
  t.Field("title", &Linker::title);
  t.Field("tint", &Linker::tint);
  t.Field("offset", &Linker::offset);
  t.Field("flag", &Linker::flag);
}

}  // namespace qltest

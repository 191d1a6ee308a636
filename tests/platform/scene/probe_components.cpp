/*
 * Registers the probe components once, in a single source file, for tests to share.
 */
#include "platform/scene/probe_components.h"

namespace pq::test {
const TypeRegistration<Probe> kProbeType;
const TypeRegistration<LoudProbe> kLoudProbeType;
const TypeRegistration<Dereferencer> kDereferencerType;
}  // namespace pq::test

// Compiled as game code by the layers tests; QL_PROBE_HEADER names the one header it includes.
#include QL_PROBE_HEADER

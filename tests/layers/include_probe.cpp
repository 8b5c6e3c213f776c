// Built only by the layer tests: it includes one header of a layer above the one it is
// built for, which must not be found.
#include DOMIRA_PROBE_HEADER

#include "../context/screen_state.h"

/*
 * Offers an initialization step that does nothing and returns 0.
 */
#include "TAO_POA_Initializer.h"

int TAO_POA_Initializer::init() { return 0; }

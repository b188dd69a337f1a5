#pragma once
// Set-up of the portable object adapter that modules with CORBA servants ask
// for when they load. This host has no CORBA broker: no module registers a
// servant, so there is nothing to set up and the call only reports success.
class TAO_POA_Initializer {
 public:
  // 0: the adapter needs nothing more.
  static int init();
};

#pragma once
// Subscribes the module's receiver of the security manager's events (once
// per process): deleted users (main type 1, sub-type 7) lose their customer
// and automatic authorisations, deleted user groups (sub-type 26) theirs.
void SubscribeSecurityEvents();

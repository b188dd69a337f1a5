#pragma once
// Whether the process serves: its web server holds its address, or (a
// process without a web server) its start-up is done and its main loop runs.
// The launcher tells the supervisor the handle the process holds only from
// then on, so that nobody is told a process is online while its port may
// still be another program's, or before it could fail its start.

// Raised by the web server once it listens, and by the main loop as it starts.
void ZetoSetServing();
bool ZetoIsServing();

// The status a service process ends with when its web server cannot hold its
// address (the port held by another program); its supervisor starts it again
// once the port is free.
constexpr int kZetoListenFailedStatus = 4;

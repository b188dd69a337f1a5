int peer;

// Bottom of the companion chain: found only beside the plug-in.
extern "C" int CompanionBaseOffset() { return 1000; }

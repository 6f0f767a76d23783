// A companion library the plug-in needs; it needs the base library in turn.
extern "C" int CompanionBaseOffset();
extern "C" int CompanionTransform(int x) { return 2 * x + CompanionBaseOffset(); }

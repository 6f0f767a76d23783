// The plug-in: its answer depends on its argument and on both companions.
extern "C" int CompanionTransform(int x);
extern "C" int PluginAnswer(int x) { return CompanionTransform(x) + 1; }

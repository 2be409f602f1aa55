// The script engine's garbage collector as the game runs it. Objects whose handles refer to each other
// (a node that keeps itself) are freed only by the collector: each host runs it a share each frame, in
// proportion to the objects its scripts made, and the guard runs it in full before it would stop a script
// for what it holds.
#pragma once
#include <angelscript.h>

#include <cstdint>

// The collector's steps owed for each object the engine's scripts make (each is looked at some four times
// while new and again in each search for objects that keep each other), and the most it takes a frame
// (what is owed past it is taken in the frames after). A step takes well under a microsecond. Garbage
// comes only with objects made, so a frame in which none were made and none are owed costs nothing.
constexpr std::uint32_t kCollectorStepsPerObjectMade = 16;
constexpr std::uint32_t kCollectorStepsMostAFrame = 4096;

// One frame's share of the collector for the engine.
void CollectScriptGarbage(AngelScript::asIScriptEngine* engine);
// A whole cycle: every object that nothing outside the collector can reach is freed.
void CollectAllScriptGarbage(AngelScript::asIScriptEngine* engine);

// The script engine's garbage collector as the game runs it. Objects whose handles refer to each other
// (a node that keeps itself) are freed only by the collector: each host runs it a bounded share each
// frame, more when its scripts made more objects, and the guard runs it in full before it would stop a
// script for what it holds.
#pragma once
#include <angelscript.h>

#include <cstdint>

// The collector's steps a frame: a few, and this many more for each object the engine's scripts made
// since the last frame (each is looked at some four times while new and again in each search for
// objects that keep each other), up to the most a frame may take. A step takes well under a microsecond.
constexpr std::uint32_t kCollectorStepsEachFrame = 64;
constexpr std::uint32_t kCollectorStepsPerObjectMade = 16;
constexpr std::uint32_t kCollectorStepsMostAFrame = 4096;

// One frame's share of the collector for the engine.
void CollectScriptGarbage(AngelScript::asIScriptEngine* engine);
// A whole cycle: every object that nothing outside the collector can reach is freed.
void CollectAllScriptGarbage(AngelScript::asIScriptEngine* engine);

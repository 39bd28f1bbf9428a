#pragma once
// A readable dump of what a scene holds, for tests and operators: one line per object (templates
// left out), in hierarchy order (roots in creation order, then each object's children):
//
//   PATH tag=TAG active=0|1 pos=X,Y[ text="..." box=W,H drawn=W,H]
//
// PATH is the scene's name, then the object names from the root joined by '/'; active is the
// object's own flag; pos is its world position, rounded to two decimals; text is the text of its
// Text component (quotes, backslashes and line breaks escaped), box the size of its rectangle and
// drawn the size its laid-out lines take (widest line, lines times line height) at the size they are
// drawn at, both in canvas units: a text that fits has drawn within box. `klov --snapshot FILE` writes the
// last frame's, the script command `snapshot FILE` the current one.
#include <string>

namespace engine {

class Engine;

std::string sceneSnapshot(Engine& engine);
// Writes it to a file (its folder made when missing); false when the file cannot be written.
bool saveSceneSnapshot(Engine& engine, const std::string& path);

}  // namespace engine

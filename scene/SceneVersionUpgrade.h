#pragma once
// How objects of older scene files are read: classes that were renamed since
// are created under their new names, and every node of an older file walks
// through Node::UpdateVersion once per version step after its properties are
// applied, so each class can re-pack values whose layout changed.
class Node;

// The name a class of a file of that version is created under: the name
// itself unless the class was renamed since.
const char* RenameClassForVersion(const char* className, int fileVersion);
// Calls node->UpdateVersion(v) for v from fileVersion to SceneVersion - 1 in
// increasing order, with ScenePhase at SCENEPHASE_LOADING.
void UpgradeNodeVersion(int fileVersion, Node* node);

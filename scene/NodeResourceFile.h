#pragma once
// The getter of the resource-file properties of the data nodes ("vardata:data",
// "database:data") and the script node: the file name of the node's main
// resource relative to the resource base path, "" when it holds none. The text
// lives in the resource and stays valid while the node holds it.
class Node;

const char* GetNodeResourceFile(Node* node);

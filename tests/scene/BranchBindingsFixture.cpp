/*
 * Sets up the binding tests: a Socket node class, a kit branch file, and a way to send a signal to
 * one of a node's input pins. SetUp runs the branch fixture's setup, clears the shared journal,
 * registers a fresh Socket class with Node as parent and a witness reference property, and writes
 * the kit file. ReceiveSignal journals the receiver's name, pin and value, reading the pin from
 * the target id's suffix, which SendTo fills from bit 28 up.
 */
#include "scene/BranchBindingsFixture.h"

#include "core/ClassType.h"
#include "core/Log.h"
#include "core/RefProperty.h"

namespace scenefile_test {

ClassType* Socket::ClassRecord = nullptr;

std::vector<Socket::Heard>& Socket::Journal() {
  // A function-local static, so the journal outlives each test and is emptied only by SetUp.
  static std::vector<Heard> journal;
  return journal;
}

void Socket::ReceiveSignal(const Signal& signal) {
  Journal().push_back({GetName(), int(IdSuffix(signal.target.GetId())), signal.value});
}

void BranchBindingsFixture::SetUp() {
  BranchFixture::SetUp();
  Socket::Journal().clear();
  auto* socket = new ClassType("Socket", [] { return static_cast<Entity*>(new Socket); }, &Socket::ClassRecord);
  Socket::ClassRecord = socket;
  socket->SetParent(Node::ClassRecord);
  // The witness property's value type is built from Node's class index.
  int nodeRef = VT_ENTITY_OF_CLASS + Node::ClassRecord->GetClassIndex();
  socket->AddProperty("witness:signal", new RefProperty(nodeRef), Getter<&Socket::GetWitness>,
                      Setter<&Socket::SetWitness>);
  WriteKitFile();
}

void BranchBindingsFixture::TearDown() {
  SetLogMask("");
  BranchFixture::TearDown();
}

void BranchBindingsFixture::WriteKitFile(const std::string& name, const std::string& header) {
  temp.Write(name, "version = 41\n" + header +
                       "idsystem = 0\n"
                       "obj5 {\n\tclass = \"Pivot\"\n\tname = \"p5\"\n\tpos = 1,2,3\n}\n"
                       "obj7 {\n\tclass = \"Socket\"\n\tname = \"s7\"\n}\n"
                       "obj3 {\n\tclass = \"Thing\"\n\tname = \"t3\"\n\tlabel = \"file text\"\n\tcount = 4\n}\n");
}

void BranchBindingsFixture::SendTo(Node* target, int pin, float value) {
  // The target's id keeps its bits outside kIdSuffixMask, and the pin goes in from bit 28; pin 3,
  // for example, adds 3 << 28.
  SendSignal(ObjectRef(), ObjectRef::FromId((target->GetId() & ~kIdSuffixMask) | ObjectId(pin) << 28), nullptr,
             value);
}

}  // namespace scenefile_test

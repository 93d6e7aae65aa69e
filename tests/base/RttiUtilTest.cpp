/*
 * Tests the runtime class registry. A class added with RegisterType can be built by CreateObject
 * from its qualified name in any letter case. An unregistered name both logs and throws the same
 * text. CreateComponent hands the owner to components and throws for plain objects, and
 * CheckedCast names three types in its error. The second test needs TNeverRegistered to stay out
 * of the registry.
 */
#include "base/URttiUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ULog.h"

namespace quarrow {
namespace {

class TRegisteredThing : public TObject {};
class TNeverRegistered : public TObject {};
class TOwnedThing : public TComponent {
 public:
  using TComponent::TComponent;
};

TEST(RttiUtil, CreatesRegisteredClassesByQualifiedNameInAnyCase) {
  TRttiUtil::RegisterType<TRegisteredThing>();
  auto object = TRttiUtil::CreateObject("URegisteredThing.TRegisteredThing");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ClassName(), "TRegisteredThing");
  EXPECT_NE(dynamic_cast<TRegisteredThing*>(TRttiUtil::CreateObject("uregisteredthing.tregisteredthing").get()),
            nullptr);
}

TEST(RttiUtil, UnknownClassIsLoggedAndRaised) {
  TMemoryLogAppender errors;
  errors.Level = kLogError;
  TLog::Global().AddAppender(&errors);
  // The class exists in the program but was never registered.
  try {
    TRttiUtil::CreateObject("UNeverRegistered.TNeverRegistered");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Can not find class type: UNeverRegistered.TNeverRegistered");
  }
  TLog::Global().RemoveAppender(&errors);
  // The pattern wants a tab, the bracketed error level, another tab, the message and a final
  // newline; the leading .* takes whatever the log writes before the level.
  EXPECT_THAT(errors.GetText(),
              ::testing::MatchesRegex(".*\t\\[error\\]\tCan not find class type: UNeverRegistered\\.TNeverRegistered\n"));
  // Building the class directly shows it exists and knows its ClassName, so the failed lookup
  // above comes from the missing registration alone.
  TNeverRegistered unused;
  EXPECT_EQ(unused.ClassName(), "TNeverRegistered");
}

TEST(RttiUtil, ComponentsGetTheirOwnerAndPlainClassesAreNoComponents) {
  TRttiUtil::RegisterType<TOwnedThing>();
  TRttiUtil::RegisterType<TRegisteredThing>();
  TOwnedThing owner(nullptr);
  auto component = TRttiUtil::CreateComponent("UOwnedThing.TOwnedThing", &owner);
  EXPECT_EQ(component->Owner(), &owner);
  EXPECT_THROW(TRttiUtil::CreateComponent("URegisteredThing.TRegisteredThing", nullptr), std::runtime_error);
}

TEST(RttiUtil, CheckedCastNamesDeclaredExpectedAndRealType) {
  TRttiUtil::RegisterType<TRegisteredThing>();
  try {
    // The two strings supply the declared and expected type names in the message, while the real
    // type comes from the object itself.
    CheckedCast<TOwnedThing>(TRttiUtil::CreateObject("URegisteredThing.TRegisteredThing"), "TObject", "TOwnedThing");
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cast Error: TObject to TOwnedThing, Real type: TRegisteredThing");
  }
}

}  // namespace
}  // namespace quarrow

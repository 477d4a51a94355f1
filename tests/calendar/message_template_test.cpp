#include "internal/calendar/message_template.hpp"

#include <gtest/gtest.h>

namespace crm::handlers {
namespace {

TEST(MessageTemplate, APlaceholderLeftOutTakesItsJoiningWordWithIt) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"em {weekday}, {date} às {time}. {business}", "em {weekday}, {date}. {business}"},
        {"on {weekday}, {date} at {time}. {business}", "on {weekday}, {date}. {business}"},
        {"{date} as  {time}!", "{date}!"},
        {"Horário: {time}.", "Horário:."},
        {"{time} primeiro", " primeiro"},
        {"sem hora", "sem hora"},
        {"{time} e {time}", " e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withoutPlaceholder(c.text, "time"), c.want);
    }
}

}  // namespace
}  // namespace crm::handlers

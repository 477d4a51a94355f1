// The people and booking stores keep the same contract on every engine: the
// search over the index and the customers waiting for it, bookings checked
// against their business's day, payments tied to their appointment.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class PeopleBookingContract : public StoreContract<Engine> {
protected:
    std::vector<std::int64_t> found(std::int64_t account, const std::string& query) {
        const auto matches = this->store().people().search(account, query, 10);
        EXPECT_TRUE(matches) << matches.error().text;
        std::vector<std::int64_t> ids;
        if (matches) {
            for (const PersonMatch& m : *matches) ids.push_back(m.customerID);
        }
        return ids;
    }

    // Indexes every customer waiting.
    void catchUp() {
        for (;;) {
            const auto taken = this->store().people().catchUp(500);
            ASSERT_TRUE(taken) << taken.error().text;
            if (*taken == 0) return;
        }
    }

    std::int64_t service(std::int64_t clientID, const std::string& name,
                         const std::string& duration) {
        Service s;
        s.ClientID = clientID;
        s.Name = name;
        s.Price = 35.5;
        s.Duration = duration;
        s.CreatedAt = this->kNow;
        return this->create(s);
    }
};
TYPED_TEST_SUITE(PeopleBookingContract, Engines, EngineNames);

TYPED_TEST(PeopleBookingContract, SearchFindsWhatIsWaitingAndWhatIsIndexed) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Salon");
    const std::int64_t maria = this->customer(client, "Maria Conceição");
    const std::int64_t ana = this->customer(client, "Ana Souza");
    this->customer(this->client(b, "Other"), "Maria Conceição");

    // Written a moment ago: found from the waiting list, then from the index.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "waiting");
        if (indexed) this->catchUp();
        EXPECT_EQ(this->found(a, "CONCEICAO"), std::vector<std::int64_t>{maria});
        EXPECT_EQ(this->found(a, "ana sou"), std::vector<std::int64_t>{ana});
        EXPECT_EQ(this->found(a, "a"), std::vector<std::int64_t>{ana});
        EXPECT_EQ(this->found(a, "555"), (std::vector<std::int64_t>{ana, maria}));
        EXPECT_TRUE(this->found(a, "zz").empty());
    }

    auto& people = this->store().people();
    ASSERT_FALSE(people.updateContact(a, ana, {"Beatriz", "11 4321", "1990-01-02", "@b"}));
    EXPECT_TRUE(this->found(a, "ana").empty());
    EXPECT_EQ(this->found(a, "beatr"), std::vector<std::int64_t>{ana});
    EXPECT_EQ(this->found(a, "4321"), std::vector<std::int64_t>{ana});
    EXPECT_EQ(people.updateContact(b, ana, {"X", "", "", ""})->text, kNoRowsText);

    ASSERT_FALSE(people.saveNotes(a, ana, "Prefers mornings", this->kNow));
    const auto person = people.person(a, ana);
    ASSERT_TRUE(person) << person.error().text;
    EXPECT_EQ(person->name, "Beatriz");
    EXPECT_EQ(person->notes, "Prefers mornings");
    EXPECT_EQ(person->clientName, "Salon");
    EXPECT_EQ(people.person(b, ana).error().text, kNoRowsText);
    EXPECT_EQ(people.saveNotes(b, ana, "x", this->kNow)->text, kNoRowsText);
}

TYPED_TEST(PeopleBookingContract, BookingChecksTheDayAndPaymentsTieToTheirAppointment) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Salon");
    const std::int64_t maria = this->customer(client, "Maria");
    const std::int64_t corte = this->service(client, "Corte", "45 min");
    auto& booking = this->store().booking();
    NewBooking first{.accountID = a,
                     .clientID = client,
                     .customerID = maria,
                     .serviceID = corte,
                     .planDate = "2026-12-18",
                     .time = "16:30",
                     .status = "pending",
                     .now = this->kNow};
    const auto made = booking.book(first, {});
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_GT(made->scheduleID, 0);

    // The test sees the day's appointments inside the unit; naming any
    // stores nothing.
    std::vector<DayAppointment> seen;
    NewBooking second = first;
    second.customerID = 0;
    second.newCustomerName = "Ana Nova";
    second.newCustomerPhone = "11 91234-5678";
    const auto held = booking.book(second, [&](const std::vector<DayAppointment>& day) {
        seen = day;
        return day;
    });
    ASSERT_TRUE(held) << held.error().text;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].time, "16:30");
    EXPECT_EQ(seen[0].duration, "45 min");
    EXPECT_EQ(seen[0].customerName, "Maria");
    EXPECT_EQ(held->clashes.size(), 1u);
    EXPECT_EQ(held->scheduleID, 0);
    EXPECT_TRUE(this->found(a, "nova").empty());

    const auto booked = booking.book(second, {});
    ASSERT_TRUE(booked) << booked.error().text;
    EXPECT_GT(booked->customerID, maria);
    EXPECT_EQ(this->found(a, "nova"), std::vector<std::int64_t>{booked->customerID});

    // Another account's business, or a service of none of the business's.
    NewBooking theirs = first;
    theirs.accountID = b;
    EXPECT_EQ(booking.book(theirs, {}).error().text, kNoRowsText);
    NewBooking noService = first;
    noService.serviceID = corte + 1000;
    EXPECT_EQ(booking.book(noService, {}).error().text, kNoRowsText);

    const auto paid = booking.recordPayment({.accountID = a,
                                             .scheduleID = made->scheduleID,
                                             .cents = 3550,
                                             .method = "PIX",
                                             .day = "2026-12-18",
                                             .now = this->kNow});
    ASSERT_TRUE(paid) << paid.error().text;
    const auto row = this->store().agenda().appointment(a, made->scheduleID);
    ASSERT_TRUE(row) << row.error().text;
    EXPECT_EQ(row->payment, PaymentState::Paid);
    EXPECT_EQ(row->lastPaymentID, *paid);
    EXPECT_DOUBLE_EQ(row->lastPaymentAmount, 35.5);
    EXPECT_EQ(row->lastPaymentMethod, "PIX");
    EXPECT_EQ(booking
                  .recordPayment({.accountID = b,
                                  .scheduleID = made->scheduleID,
                                  .cents = 1,
                                  .method = "PIX",
                                  .day = "2026-12-18",
                                  .now = this->kNow})
                  .error()
                  .text,
              kNoRowsText);

    EXPECT_EQ(booking.undoPayment(a, made->scheduleID, this->kNow + 1)->text, kNoRowsText);
    EXPECT_EQ(booking.undoPayment(b, made->scheduleID, this->kNow)->text, kNoRowsText);
    EXPECT_FALSE(booking.undoPayment(a, made->scheduleID, this->kNow));
    EXPECT_EQ(this->store().agenda().appointment(a, made->scheduleID)->lastPaymentID, 0);
}

}  // namespace
}  // namespace crm::db::contract

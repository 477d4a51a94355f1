// The booking store keeps the same contract on every engine: pages and
// their slugs, services' lengths, bookings made in one unit with their
// customer and private link, cancellation, what the owner has not seen, and
// what closing, deleting and erasing take with them.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class BookingContract : public StoreContract<Engine> {
protected:
    OnlineBookingStore& booking() { return this->store().onlineBookings(); }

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

    BookingPage pageOf(std::int64_t clientID, const std::string& slug, bool enabled = true) {
        BookingPage p;
        p.clientID = clientID;
        p.enabled = enabled;
        p.slug = slug;
        p.language = "pt-BR";
        p.hours[1] = "09:00-12:00, 13:00-18:00";
        p.closedDays = "2026-12-25";
        p.leadMinutes = 60;
        p.horizonDays = 30;
        p.stepMinutes = 15;
        p.bufferMinutes = 10;
        p.autoConfirm = true;
        p.cancelHours = 24;
        return p;
    }

    OnlineBookingRequest request(std::int64_t clientID, std::int64_t serviceID,
                                 const std::string& time, const std::string& phone,
                                 const std::string& token) {
        OnlineBookingRequest b;
        b.clientID = clientID;
        b.serviceID = serviceID;
        b.date = "2026-12-14";
        b.time = time;
        b.name = "Ana";
        b.phone = phone;
        std::string digits;
        for (const char c : phone) {
            if (c >= '0' && c <= '9') digits += c;
        }
        b.phoneDigits = {digits, "55" + digits, digits};
        b.note = "first visit";
        b.token = token;
        b.status = "pending";
        b.now = this->kNow;
        b.today = "2026-12-01";
        b.pendingBound = 200;
        return b;
    }

    static bool always(const std::vector<BusyTime>&) { return true; }
};
TYPED_TEST_SUITE(BookingContract, Engines, EngineNames);

TYPED_TEST(BookingContract, PagesReadBackAndSlugsAreUniqueEverywhere) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t salon = this->client(a, "Salão Ñ");
    const std::int64_t theirs = this->client(b, "Barbearia");

    const auto unsaved = this->booking().page(a, salon);
    ASSERT_TRUE(unsaved) << unsaved.error().text;
    EXPECT_FALSE(unsaved->stored);
    EXPECT_FALSE(unsaved->enabled);
    EXPECT_EQ(unsaved->businessName, "Salão Ñ");
    EXPECT_EQ(this->booking().page(a, theirs).error().text, kNoRowsText);

    const std::int64_t cut = this->service(salon, "Corte", "45 min");
    const std::int64_t other = this->service(theirs, "Barba", "30");
    ASSERT_FALSE(this->booking().save(a, this->pageOf(salon, "salao"),
                                      {{cut, true, 45}, {other, true, 30}}, this->kNow));
    const auto saved = this->booking().page(a, salon);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->stored);
    EXPECT_TRUE(saved->enabled);
    EXPECT_EQ(saved->slug, "salao");
    EXPECT_EQ(saved->language, "pt-BR");
    EXPECT_EQ(saved->hours[1], "09:00-12:00, 13:00-18:00");
    EXPECT_EQ(saved->hours[0], "");
    EXPECT_EQ(saved->closedDays, "2026-12-25");
    EXPECT_EQ(saved->leadMinutes, 60);
    EXPECT_EQ(saved->horizonDays, 30);
    EXPECT_EQ(saved->stepMinutes, 15);
    EXPECT_EQ(saved->bufferMinutes, 10);
    EXPECT_TRUE(saved->autoConfirm);
    EXPECT_EQ(saved->cancelHours, 24);
    EXPECT_EQ(this->booking().published("salao")->clientID, salon);
    EXPECT_EQ(this->booking().published("salao")->accountID, a);

    // Another client's service is no choice of this page.
    const auto services = this->booking().services(salon, 10);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 1u);
    EXPECT_TRUE((*services)[0].configured);
    EXPECT_TRUE((*services)[0].bookable);
    EXPECT_EQ((*services)[0].minutes, 45);
    EXPECT_EQ((*services)[0].duration, "45 min");
    const auto theirServices = this->booking().services(theirs, 10);
    ASSERT_EQ(theirServices->size(), 1u);
    EXPECT_FALSE((*theirServices)[0].configured);
    EXPECT_EQ(this->booking().service(salon, other).error().text, kNoRowsText);

    // The slug is taken in the whole store; another account's client is out
    // of reach.
    const auto taken = this->booking().save(b, this->pageOf(theirs, "salao"), {}, this->kNow);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->fault, Fault::Taken);
    EXPECT_EQ(this->booking().save(b, this->pageOf(salon, "mine"), {}, this->kNow)->text,
              kNoRowsText);
    // Two pages without a slug are no clash.
    ASSERT_FALSE(this->booking().save(b, this->pageOf(theirs, "", false), {}, this->kNow));
    ASSERT_FALSE(
        this->booking().save(a, this->pageOf(this->client(a, "Two"), "", false), {}, this->kNow));

    // Switched off, the address answers nothing.
    ASSERT_FALSE(this->booking().save(a, this->pageOf(salon, "salao", false), {}, this->kNow));
    EXPECT_EQ(this->booking().published("salao").error().text, kNoRowsText);
    EXPECT_EQ(this->booking().page(a, salon)->slug, "salao");
}

TYPED_TEST(BookingContract, BookingsFindTheCustomerAndTakeTheirDay) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t cut = this->service(salon, "Cut", "1h");
    ASSERT_FALSE(
        this->booking().save(a, this->pageOf(salon, "salon"), {{cut, true, 60}}, this->kNow));
    Customer known;
    known.ClientID = salon;
    known.Name = "Ana Known";
    known.Phone = "+55 (11) 98765-4321";
    known.CreatedAt = this->kNow;
    const std::int64_t ana = this->create(known);

    auto first = this->booking().book(this->request(salon, cut, "10:00", "11 98765-4321", "tokenA"),
                                      100, this->always);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->outcome, BookingOutcome::Booked);
    const auto stored = this->store().template records<Schedule>().get(a, first->scheduleID);
    ASSERT_TRUE(stored) << stored.error().text;
    EXPECT_EQ(stored->CustomerID, ana);
    EXPECT_EQ(stored->ServiceID, cut);
    EXPECT_EQ(stored->PlanDate, "2026-12-14");
    EXPECT_EQ(stored->Time, "10:00");
    EXPECT_EQ(stored->Status, "pending");

    // A phone no customer has makes one; the day shows both, with their
    // lengths.
    auto second = this->booking().book(this->request(salon, cut, "11:00", "21 5555-0000", "tokenB"),
                                       100, [](const std::vector<BusyTime>& day) {
                                           return day.size() == 1 && day[0].time == "10:00" &&
                                                  day[0].minutes == 60 && day[0].duration == "1h";
                                       });
    ASSERT_TRUE(second) << second.error().text;
    ASSERT_EQ(second->outcome, BookingOutcome::Booked);
    const auto made =
        this->store().template records<Schedule>().get(a, second->scheduleID)->CustomerID;
    EXPECT_NE(made, ana);
    EXPECT_EQ(this->store().template records<Customer>().get(a, made)->Name, "Ana");
    EXPECT_EQ(this->store().template records<Customer>().get(a, made)->Phone, "21 5555-0000");
    EXPECT_EQ(this->booking().day(salon, "2026-12-14", 100)->size(), 2u);
    EXPECT_EQ(this->booking().day(salon, "2026-12-14", 1)->size(), 1u);
    EXPECT_TRUE(this->booking().day(salon, "2026-12-15", 100)->empty());

    // Refused: nothing is stored.
    const auto refused =
        this->booking().book(this->request(salon, cut, "10:00", "31 0000-0000", "tokenC"), 100,
                             [](const std::vector<BusyTime>&) { return false; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, BookingOutcome::Taken);
    EXPECT_EQ(this->booking().byToken("tokenC").error().text, kNoRowsText);
    EXPECT_EQ(this->booking().day(salon, "2026-12-14", 100)->size(), 2u);

    // Two bookings pending from today on fill a bound of two; one before
    // today does not count.
    OnlineBookingRequest full = this->request(salon, cut, "15:00", "31 0000-0000", "tokenD");
    full.pendingBound = 2;
    EXPECT_EQ(this->booking().book(full, 100, this->always)->outcome, BookingOutcome::Full);
    full.today = "2026-12-15";
    EXPECT_EQ(this->booking().book(full, 100, this->always)->outcome, BookingOutcome::Booked);

    // A page switched off takes no booking.
    ASSERT_FALSE(this->booking().save(a, this->pageOf(salon, "salon", false), {}, this->kNow));
    EXPECT_EQ(this->booking()
                  .book(this->request(salon, cut, "16:00", "1", "tokenE"), 100, this->always)
                  ->outcome,
              BookingOutcome::Closed);
}

TYPED_TEST(BookingContract, PrivateLinksCancelOnceWhileAllowed) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t cut = this->service(salon, "Cut", "45 min");
    ASSERT_FALSE(
        this->booking().save(a, this->pageOf(salon, "salon"), {{cut, true, 45}}, this->kNow));
    const auto booked = this->booking().book(
        this->request(salon, cut, "10:00", "11 98765-4321", "token1"), 100, this->always);
    ASSERT_TRUE(booked);

    const auto shown = this->booking().byToken("token1");
    ASSERT_TRUE(shown) << shown.error().text;
    EXPECT_EQ(shown->scheduleID, booked->scheduleID);
    EXPECT_EQ(shown->accountID, a);
    EXPECT_EQ(shown->slug, "salon");
    EXPECT_EQ(shown->language, "pt-BR");
    EXPECT_EQ(shown->cancelHours, 24);
    EXPECT_EQ(shown->businessName, "Salon");
    EXPECT_EQ(shown->serviceName, "Cut");
    EXPECT_EQ(shown->minutes, 45);
    EXPECT_EQ(shown->planDate, "2026-12-14");
    EXPECT_EQ(shown->time, "10:00");
    EXPECT_EQ(shown->status, "pending");
    EXPECT_EQ(shown->customerName, "Ana");
    EXPECT_EQ(this->booking().byToken("token").error().text, kNoRowsText);

    const auto late =
        this->booking().cancel("token1", this->kNow, [](const OnlineBooking&) { return false; });
    EXPECT_EQ(*late, CancelOutcome::TooLate);
    EXPECT_EQ(this->booking().byToken("token1")->status, "pending");
    const auto done = this->booking().cancel(
        "token1", this->kNow + 5, [](const OnlineBooking& b) { return b.status == "pending"; });
    EXPECT_EQ(*done, CancelOutcome::Cancelled);
    EXPECT_EQ(this->booking().byToken("token1")->status, "cancelled");
    EXPECT_EQ(this->booking().byToken("token1")->cancelledAt, this->kNow + 5);
    EXPECT_EQ(
        *this->booking().cancel("token1", this->kNow, [](const OnlineBooking&) { return true; }),
        CancelOutcome::AlreadyCancelled);
    EXPECT_EQ(this->booking()
                  .cancel("nope", this->kNow, [](const OnlineBooking&) { return true; })
                  .error()
                  .text,
              kNoRowsText);
    // A cancelled appointment no longer takes its time.
    EXPECT_TRUE(this->booking().day(salon, "2026-12-14", 100)->empty());
}

TYPED_TEST(BookingContract, UnseenBookingsCountUntilMarked) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t cut = this->service(salon, "Cut", "30");
    ASSERT_FALSE(
        this->booking().save(a, this->pageOf(salon, "salon"), {{cut, true, 30}}, this->kNow));
    EXPECT_EQ(this->booking().unseen(a)->count, 0);
    std::vector<std::int64_t> ids;
    for (const char* time : {"09:00", "10:00", "11:00"}) {
        ids.push_back(this->booking()
                          .book(this->request(salon, cut, time, "1", std::string("t") + time), 100,
                                this->always)
                          ->scheduleID);
    }
    auto unseen = this->booking().unseen(a);
    ASSERT_TRUE(unseen) << unseen.error().text;
    EXPECT_EQ(unseen->count, 3);
    EXPECT_EQ(unseen->newest, ids[2]);
    EXPECT_EQ(this->booking().unseen(b)->count, 0);

    ASSERT_FALSE(this->booking().markSeen(a, ids[1]));
    EXPECT_EQ(this->booking().unseen(a)->count, 1);
    ASSERT_FALSE(this->booking().markSeen(a, ids[0]));  // an older mark changes nothing
    EXPECT_EQ(this->booking().unseen(a)->count, 1);
    ASSERT_FALSE(this->booking().markSeen(a, ids[2]));
    EXPECT_EQ(this->booking().unseen(a)->count, 0);
    EXPECT_EQ(this->booking().unseen(a)->newest, 0);
}

TYPED_TEST(BookingContract, ErasureTakesTheBookingRows) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t spa = this->client(a, "Spa");
    std::vector<std::int64_t> customers;
    for (const std::int64_t client : {salon, spa}) {
        const std::int64_t cut = this->service(client, "Cut", "30");
        ASSERT_FALSE(this->booking().save(a, this->pageOf(client, "page" + std::to_string(client)),
                                          {{cut, true, 30}}, this->kNow));
        const auto booked = this->booking().book(
            this->request(client, cut, "09:00", "1", "tok" + std::to_string(client)), 100,
            this->always);
        customers.push_back(
            this->store().template records<Schedule>().get(a, booked->scheduleID)->CustomerID);
    }

    ASSERT_FALSE(this->store().erasure().eraseCustomer(a, customers[1]));
    EXPECT_EQ(this->booking().byToken("tok" + std::to_string(spa)).error().text, kNoRowsText);
    EXPECT_TRUE(this->booking().byToken("tok" + std::to_string(salon)));

    ASSERT_FALSE(this->store().erasure().deleteClient(a, salon));
    EXPECT_EQ(this->booking().byToken("tok" + std::to_string(salon)).error().text, kNoRowsText);
    EXPECT_EQ(this->booking().published("page" + std::to_string(salon)).error().text, kNoRowsText);
    EXPECT_EQ(this->booking().unseen(a)->count, 1);

    ASSERT_FALSE(this->booking().markSeen(a, 1));
    // A closed account's page stops at once; its rows go with the purge
    // that follows.
    ASSERT_FALSE(this->store().erasure().closeAccount(a));
    EXPECT_EQ(this->booking().published("page" + std::to_string(spa)).error().text, kNoRowsText);
    EXPECT_EQ(this->booking().byToken("tok" + std::to_string(spa)).error().text, kNoRowsText);
    ASSERT_FALSE(this->store().erasure().purgeAccount(a));
    EXPECT_EQ(this->booking().unseen(a)->count, 0);
}

// Many bookings of one time at once: the unit of writes checks and inserts
// together, so exactly one finds the time free.
TYPED_TEST(BookingContract, OneOfManyAtOnceGetsTheTime) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t cut = this->service(salon, "Cut", "30");
    ASSERT_FALSE(
        this->booking().save(a, this->pageOf(salon, "salon"), {{cut, true, 30}}, this->kNow));
    constexpr int kWriters = 16;
    std::latch start(kWriters);
    std::atomic<int> booked{0}, taken{0}, failed{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.emplace_back([&, i] {
            start.arrive_and_wait();
            const auto result = this->booking().book(
                this->request(salon, cut, "10:00", std::to_string(i), "race" + std::to_string(i)),
                100, [](const std::vector<BusyTime>& day) {
                    for (const BusyTime& x : day) {
                        if (x.time == "10:00") return false;
                    }
                    return true;
                });
            if (!result) {
                ++failed;
            } else if (result->outcome == BookingOutcome::Booked) {
                ++booked;
            } else if (result->outcome == BookingOutcome::Taken) {
                ++taken;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(booked.load(), 1);
    EXPECT_EQ(taken.load(), kWriters - 1);
    EXPECT_EQ(this->booking().day(salon, "2026-12-14", 100)->size(), 1u);
}

}  // namespace
}  // namespace crm::db::contract

#include <gtest/gtest.h>

#include <string>

#include "tests/http/agenda/agenda_fixture.hpp"

namespace crm::testing {
namespace {

// The pages beyond the record lists in Portuguese: dates 18/12/2026, days
// and months in words, money R$ 1.234,56, every text from the catalogue.
class PortuguesePagesTest : public AgendaTest {
protected:
    Account signUpPortuguese() {
        Account a = signUp();
        const auto res =
            post(port_, "/settings", "language=pt-BR&time_zone=America%2FSao_Paulo&country_code=55",
                 a.session);
        EXPECT_EQ(res.status, 302);
        return a;
    }
};

TEST_F(PortuguesePagesTest, AgendaSpeaksPortuguese) {
    const Account me = signUpPortuguese();
    const auto customer = addCustomer(me.client, "Ana <Souza>", "(11) 98765-4321");
    const auto service = addService(me.client, "Corte & Escova", "45 min", 1234.5);
    const auto id = book(me.client, customer, service, "2026-12-18", "16:30", "done");
    const std::string page = agenda(me);

    for (const std::string want :
         {"<html lang=\"pt-BR\">", "<title>Agenda - CRM</title>",
          "<h2>sexta-feira, 18/12/2026 <span class=\"today-mark\">Hoje</span></h2>",
          "<h2>sábado, 19/12/2026</h2>\n<p class=\"muted empty\">Nenhum horário.</p>",
          "<span class=\"price\">R$ 1.234,50</span>", "<strong class=\"status\">concluído</strong>",
          ">Novo horário</a>", ">Clientes</a>", "&larr; Anterior</a>"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(page.find(want), std::string::npos);
    }
    EXPECT_NE(appointmentMarkup(page, id).find("<span class=\"muted\">Sem pagamento</span>"),
              std::string::npos);
    for (const std::string english : {"Today", "No appointments", "All day", "Status:"}) {
        SCOPED_TRACE(english);
        EXPECT_EQ(page.find(english), std::string::npos);
    }
}

// The reminder of an appointment without a time leaves the time out rather
// than ending "às ."; one with a time keeps it.
TEST_F(PortuguesePagesTest, ReminderWithoutATimeLeavesTheTimeOut) {
    const Account me = signUpPortuguese();
    const auto customer = addCustomer(me.client, "Ana Souza", "(11) 98765-4321");
    const auto service = addService(me.client, "Corte");
    struct Case {
        const char* name;
        std::string time;
        std::string want;
    };
    const Case cases[] = {
        {"no time", "", "em%20sexta-feira%2C%2018%2F12%2F2026.%20Owner\""},
        {"a time", "10:00", "em%20sexta-feira%2C%2018%2F12%2F2026%20%C3%A0s%2010%3A00.%20Owner\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = book(me.client, customer, service, "2026-12-18", c.time);
        const std::string row = appointmentMarkup(agenda(me), id);
        EXPECT_NE(row.find(c.want), std::string::npos) << row;
        sql_->exec("DELETE FROM scheduling WHERE schedule_id = " + n(id));
    }
}

TEST_F(PortuguesePagesTest, ReportsAndHistoryWriteMoneyAndDatesInPortuguese) {
    const Account me = signUpPortuguese();
    const auto customer = addCustomer(me.client, "Bia", "11 91234-5678");
    insert("payments",
           "client_id, customer_id, schedule_id, has_paid, amount, payment_date, payment_method",
           n(me.client) + ", " + n(customer) + ", NULL, 1, 1234.56, '2026-12-10', 'pix'");
    const auto report = get(port_, "/reports", me.session);
    ASSERT_EQ(report.status, 200);
    for (const std::string want :
         {"<h2>Dinheiro recebido</h2>",
          "Recebido: <strong>R$ 1.234,56</strong> em 1 pagamento, de 01/12/2026 a 31/12/2026.",
          "<td>10/12/2026</td><td class=\"num\">1</td><td class=\"num\">R$ 1.234,56</td>",
          "taxa de faltas <strong>0,0%</strong>"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(report.body.find(want), std::string::npos);
    }
    // The CSV files keep their English headings and ISO days.
    const auto csv = get(port_, "/export/report-received.csv", me.session);
    EXPECT_NE(csv.body.find("Day,Payments,Amount"), std::string::npos);
    EXPECT_NE(csv.body.find("2026-12-10,1,1234.56"), std::string::npos);

    const auto history = get(port_, "/customers/" + n(customer) + "/history", me.session);
    ASSERT_EQ(history.status, 200);
    EXPECT_NE(history.body.find("Pago: <strong>R$ 1.234,56</strong>. Em aberto: <strong>R$ "
                                "0,00</strong>."),
              std::string::npos);
    EXPECT_NE(history.body.find("<tr><td>10/12/2026</td><td class=\"num\">R$ 1.234,56</td><td>"
                                "Sim</td><td>pix</td></tr>"),
              std::string::npos);
}

}  // namespace
}  // namespace crm::testing

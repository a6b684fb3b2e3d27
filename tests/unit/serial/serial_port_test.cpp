#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include "serial/script_fixture.h"

using platform::IoAccess;

namespace {

using SerialPortTest = ScriptPortTest;

TEST_F(SerialPortTest, OpenHooksVectorsAndUnmasksOnlyItsIrqWithoutTouchingTheUart) {
  platform::io_trace_start();
  session.port = serial_open(com1, com1_vector);
  auto trace = platform::io_trace_take();
  ASSERT_NE(session.port, nullptr);
  EXPECT_EQ(session.port->irq_mask, 0x10);
  EXPECT_EQ(session.port->vector, 0x0C);
  // 0xB8 at start: IRQ 4 unmasked, the others as they were.
  std::vector<IoAccess> expected = {{false, 0x21, 0xB8}, {true, 0x21, 0xA8}};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(platform::get_vector(0x0C), platform::vector_of(uart_interrupt));
  EXPECT_TRUE(platform::break_keys_ignored());
}

struct DivisorCase {
  int32_t speed;
  uint16_t divisor;
};

TEST_F(SerialPortTest, SetLineWritesTheRegistersInOrderForEverySpeed) {
  const DivisorCase cases[] = {{300, 384},   {1200, 96},   {2400, 48},  {4800, 24},
                               {7200, 16},   {9600, 12},   {14400, 8},  {19200, 6},
                               {38400, 3},   {57600, 2},   {115200, 1}};
  session.port = serial_open(com1, com1_vector);
  platform::Uart8250* uart = platform::uart_at(com1);
  ASSERT_NE(uart, nullptr);
  for (const auto& c : cases) {
    platform::io_trace_start();
    serial_set_line(session.port, c.speed, 'N', 8, 1);
    auto trace = platform::io_trace_take();
    std::vector<IoAccess> expected = {
        out_at(1, 0),    in_at(0, 0),         out_at(3, 0x80), out_at(0, c.divisor & 0xFF),
        out_at(1, static_cast<uint8_t>(c.divisor >> 8)), out_at(3, 0), out_at(3, 0x03),
        out_at(4, 0x0B), out_at(1, 1)};
    EXPECT_EQ(trace, expected) << "speed " << c.speed;
    EXPECT_EQ(uart->speed(), c.speed);
    EXPECT_EQ(line->speed_bps(), c.speed);
  }
  EXPECT_EQ(uart->fcr_writes(), 0);  // FIFO control is never written outside FAX mode
  EXPECT_TRUE(line->dtr());
  EXPECT_TRUE(line->rts());
}

TEST_F(SerialPortTest, LineControlValueFollowsParityDataAndStopBits) {
  struct Case {
    char parity;
    int data_bits;
    int stop_bits;
    uint8_t lcr;
  };
  const Case cases[] = {{'N', 8, 1, 0x03}, {'E', 7, 1, 0x1A}, {'O', 7, 2, 0x0E},
                        {'N', 5, 1, 0x00}, {'N', 6, 1, 0x01}, {'X', 9, 2, 0x04}};
  session.port = serial_open(com1, com1_vector);
  for (const auto& c : cases) {
    platform::io_trace_start();
    serial_set_line(session.port, 2400, c.parity, c.data_bits, c.stop_bits);
    auto w = writes_of(platform::io_trace_take());
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[5], out_at(3, c.lcr)) << c.parity << c.data_bits << c.stop_bits;
  }
}

TEST_F(SerialPortTest, FaxModeClearsFifoControlAndIsdnModeLeavesDtrAsItIs) {
  settings.fax_mode = 1;
  session.port = serial_open(com1, com1_vector);
  platform::io_trace_start();
  serial_set_line(session.port, 9600, 'N', 8, 1);
  auto w = writes_of(platform::io_trace_take());
  ASSERT_EQ(w.size(), 9u);
  EXPECT_EQ(w[6], out_at(2, 0));
  EXPECT_EQ(w[7], out_at(4, 0x0B));
  EXPECT_EQ(platform::uart_at(com1)->fcr_writes(), 1);

  // ISDN: the adapter hangs up when DTR drops, so setting the line keeps DTR low while waiting
  // and high during a call (the answer raised it).
  settings.fax_mode = 0;
  settings.isdn_mode = 1;
  for (const uint8_t before : {uint8_t{0x0A}, uint8_t{0x0B}}) {
    platform::io_out(com1 + 4, before);
    platform::io_trace_start();
    serial_set_line(session.port, 9600, 'N', 8, 1);
    w = writes_of(platform::io_trace_take());
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[6], out_at(4, before));
    EXPECT_EQ(line->dtr(), before == 0x0B);
    EXPECT_TRUE(line->rts());
  }
}

TEST_F(SerialPortTest, PrimedBurstStartsWithDirectWriteAndSwitchesTransmitInterruptOff) {
  open_port();
  line->take_sent();
  platform::io_trace_start();
  ASSERT_EQ(serial_put('A', session.port), 0);
  auto trace = platform::io_trace_take();
  // LSR says idle: the byte goes straight to THR and IER 3; the THR-empty interrupt that follows
  // finds the ring empty and switches the transmit interrupt off again.
  std::vector<IoAccess> expected = {in_at(5, 0x60),    out_at(0, 'A'),   out_at(1, 3),
                                    in_at(2, 0x02),    out_at(1, 1),     in_at(2, 0x01),
                                    {true, 0x20, 0x20}};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(line->take_sent(), "A");
}

TEST_F(SerialPortTest, WithoutPrimingEveryByteGoesThroughTheRingAndAnInterrupt) {
  settings.prime_transmitter = 0;
  open_port();
  line->take_sent();
  platform::io_trace_start();
  ASSERT_EQ(serial_put('A', session.port), 0);
  auto trace = platform::io_trace_take();
  std::vector<IoAccess> expected = {in_at(1, 0x01), out_at(1, 3),   in_at(2, 0x02),
                                    out_at(0, 'A'), in_at(2, 0x02), out_at(1, 1),
                                    in_at(2, 0x01), {true, 0x20, 0x20}};
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(line->take_sent(), "A");
}

TEST_F(SerialPortTest, TransmitRingHolds1023BytesAndOneMoreAfterOneIsSent) {
  open_port();
  line->take_sent();
  line->set_transmit_capacity(0);  // the far end takes nothing: the first byte stays in THR
  std::string expected;
  ASSERT_EQ(serial_put('#', session.port), 0);
  expected.push_back('#');
  for (int i = 0; i < 1023; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    ASSERT_EQ(serial_put(b, session.port), 0) << i;
    expected.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(serial_put('x', session.port), -1);
  EXPECT_EQ(platform::io_in(com1 + 1) & 0x02, 0x02);  // transmit interrupt stays on

  line->set_transmit_capacity(1);  // room for THR's byte; the handler refills THR from the ring
  line->drain();
  EXPECT_EQ(serial_put('y', session.port), 0);
  EXPECT_EQ(serial_put('z', session.port), -1);
  expected.push_back('y');

  line->set_transmit_capacity(static_cast<std::size_t>(-1));
  line->drain();
  wait_transmit_empty(session.port);
  EXPECT_EQ(line->take_sent(), expected);
  EXPECT_EQ(platform::io_in(com1 + 1), 1);  // all sent: transmit interrupt off
}

TEST_F(SerialPortTest, SerialWriteTakesWhatFitsAndKeepsTheOrder) {
  open_port();
  line->take_sent();
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>((i * 7) & 0xFF));
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());

  // A far end that keeps up: more than the ring holds goes in one call, in order.
  ASSERT_EQ(serial_write(bytes, 3000, session.port), 3000);
  wait_transmit_empty(session.port);
  EXPECT_EQ(line->take_sent(), data);

  // A far end with room for 100 bytes: those, one more in THR and a full ring are taken; the
  // rest is refused, and nothing taken is lost when the far end catches up.
  line->set_transmit_capacity(100);
  ASSERT_EQ(serial_write(bytes, 3000, session.port), 1124);
  line->set_transmit_capacity(static_cast<std::size_t>(-1));
  line->drain();
  wait_transmit_empty(session.port);
  EXPECT_EQ(line->take_sent(), data.substr(0, 1124));
  EXPECT_EQ(platform::io_in(com1 + 1), 1);  // all sent: transmit interrupt off

  EXPECT_EQ(serial_write(bytes, 1, nullptr), -1);
}

TEST_F(SerialPortTest, ReceiveRingKeeps1023BytesAndDropsTheNext) {
  open_port();
  std::string burst;
  for (int i = 0; i < 1024; ++i) burst.push_back(static_cast<char>(i & 0xFF));
  line->inject(burst);
  EXPECT_EQ(serial_get(session.port), 0);
  line->inject("ab");  // one slot is free again: 'a' is kept, 'b' is dropped
  std::string got = received_all();
  EXPECT_EQ(got.size(), 1023u);
  EXPECT_EQ(got.substr(0, 1021), burst.substr(1, 1021));
  EXPECT_EQ(got.back(), 'a');
  EXPECT_EQ(serial_get(session.port), -1);
}

TEST_F(SerialPortTest, NothingIsReceivedWhileInterruptsAreOffInTheUart) {
  session.port = serial_open(com1, com1_vector);  // IER still 0
  line->inject("xy");
  EXPECT_EQ(serial_get(session.port), -1);
  serial_set_line(session.port, 9600, 'N', 8, 1);  // discards the byte in RBR, then IER 1
  EXPECT_EQ(received_all(), "y");
}

TEST_F(SerialPortTest, SuspendGivesBackVectorsAndResumeStartsWithEmptyRings) {
  open_port();
  uint32_t uart_vector = platform::get_vector(com1_vector);
  line->inject("before");
  platform::io_trace_start();
  serial_suspend(session.port);
  EXPECT_EQ(platform::get_vector(com1_vector), 0u);
  EXPECT_FALSE(platform::break_keys_ignored());
  line->inject("during the shell");
  // The shell's relay takes what the caller types while the driver has stepped aside.
  uint8_t relayed[64];
  std::size_t n = platform::uart_at(com1)->relay_receive(relayed, sizeof relayed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(relayed), n), "during the shell");
  serial_resume(session.port);
  auto w = writes_of(platform::io_trace_take());
  for (const auto& a : w) EXPECT_FALSE(a.port >= com1 && a.port < com1 + 8) << a.port;
  EXPECT_EQ(platform::get_vector(com1_vector), uart_vector);
  EXPECT_TRUE(platform::break_keys_ignored());
  EXPECT_TRUE(line->dtr());
  line->inject("after");
  EXPECT_EQ(received_all(), "after");
}

TEST_F(SerialPortTest, CloseDropsAllLinesMasksTheIrqAndGivesCtrlCBack) {
  open_port();
  serial_close(session.port);
  session.port = nullptr;
  EXPECT_EQ(platform::pic_mask() & 0x10, 0x10);
  EXPECT_EQ(platform::get_vector(com1_vector), 0u);
  EXPECT_FALSE(platform::break_keys_ignored());
  EXPECT_FALSE(line->dtr());
  EXPECT_FALSE(line->rts());
  EXPECT_EQ(platform::io_in(com1 + 4), 0);
  EXPECT_EQ(platform::io_in(com1 + 1), 0);
}

TEST_F(SerialPortTest, CarrierAndRingFollowTheStatusLines) {
  open_port();
  EXPECT_EQ(carrier_detect(session.port), 0);
  EXPECT_EQ(ring_indicator(session.port), 0);
  line->set_status(platform::msr_dcd);
  EXPECT_EQ(carrier_detect(session.port), 1);
  EXPECT_EQ(ring_indicator(session.port), 0);
  line->set_status(platform::msr_ri);
  EXPECT_EQ(carrier_detect(session.port), 0);
  EXPECT_EQ(ring_indicator(session.port), 1);
}

TEST_F(SerialPortTest, AdoptUartSpeedTakesTheDivisorOrLeavesAnUnprogrammedUartAlone) {
  session.port = serial_open(com1, com1_vector);
  session.baud_rate = 2400;
  platform::io_trace_start();
  adopt_uart_speed();  // nobody programmed the divisor: it reads 0
  auto w = writes_of(platform::io_trace_take());
  EXPECT_EQ(session.baud_rate, 2400);
  std::vector<IoAccess> expected = {out_at(3, 0x80), out_at(3, 0)};
  EXPECT_EQ(w, expected);

  // What the FAX software left: divisor 6.
  platform::io_out(com1 + 3, 0x80);
  platform::io_out(com1 + 0, 6);
  platform::io_out(com1 + 1, 0);
  platform::io_out(com1 + 3, 0x03);
  adopt_uart_speed();
  EXPECT_EQ(session.baud_rate, 19200);
  EXPECT_EQ(platform::uart_at(com1)->speed(), 19200);
  EXPECT_EQ(platform::io_in(com1 + 3), 0x03);
  EXPECT_EQ(platform::io_in(com1 + 1), 1);
}

TEST_F(SerialPortTest, SendCharWaitWaitsForRoomWithoutDroppingAnything) {
  open_port();
  line->take_sent();
  line->set_transmit_capacity(0);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(serial_put('a', session.port), 0);
  // The far end starts taking bytes in 3 s: send_char_wait blocks until then.
  clock.after(3000, [this] {
    line->set_transmit_capacity(static_cast<std::size_t>(-1));
    line->drain();
  });
  int64_t start = now();
  EXPECT_EQ(send_char_wait('b'), 0);
  EXPECT_GE(now() - start, 3000);
  wait_transmit_empty(session.port);
  EXPECT_EQ(line->take_sent(), std::string(1024, 'a') + "b");
}

}  // namespace

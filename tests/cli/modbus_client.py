#!/usr/bin/python3
"""A Modbus TCP client on pymodbus for the tests: one line of output a request.

  modbus_client.py PORT read UNIT FUNCTION ADDRESS COUNT
      "registers V..." or "exception CODE" (FUNCTION 3 or 4)
  modbus_client.py PORT values UNIT
      the map read with function 04 and decoded, 32-bit values high word first:
      "status S raw R um M age A readings N errors E serial S range R near N"
  modbus_client.py PORT write UNIT ADDRESS VALUE     "exception CODE" or "written"
  modbus_client.py PORT coils UNIT                   "exception CODE" or "coils"
  modbus_client.py PORT parallel CLIENTS READS UNIT
      CLIENTS clients connected at once, then each reading the whole map READS
      times; "ok N failed M" (clients all of whose reads were answered, the others)
"""

import sys
import threading

from pymodbus.client import ModbusTcpClient
from pymodbus.constants import Endian
from pymodbus.payload import BinaryPayloadDecoder

HOST = "127.0.0.1"
MAP_LENGTH = 14


def client(port):
    connection = ModbusTcpClient(HOST, port=port, timeout=10, retries=0)
    if not connection.connect():
        sys.exit("cannot connect to %s:%d" % (HOST, port))
    return connection


def outcome(response, words=None):
    if response.isError():
        return "exception %d" % getattr(response, "exception_code", -1)
    return words(response) if words else "done"


def main(arguments):
    port = int(arguments[0])
    command = arguments[1]
    if command == "parallel":
        clients, reads, unit = (int(a) for a in arguments[2:5])
        connections = [ModbusTcpClient(HOST, port=port, timeout=10, retries=0) for _ in range(clients)]
        for connection in connections:
            connection.connect()
        results = [False] * clients
        start = threading.Barrier(clients)

        def run(index):
            start.wait()
            try:
                results[index] = all(
                    not connections[index].read_input_registers(0, MAP_LENGTH, slave=unit).isError()
                    for _ in range(reads))
            except Exception:  # a refused client's connection is closed under it
                results[index] = False

        threads = [threading.Thread(target=run, args=(i,)) for i in range(clients)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print("ok %d failed %d" % (results.count(True), results.count(False)))
        return
    connection = client(port)
    unit = int(arguments[2])
    if command == "read":
        function, address, count = (int(a) for a in arguments[3:6])
        read = connection.read_holding_registers if function == 3 else connection.read_input_registers
        print(outcome(read(address, count, slave=unit),
                      lambda r: "registers " + " ".join(str(v) for v in r.registers)))
    elif command == "values":
        response = connection.read_input_registers(0, MAP_LENGTH, slave=unit)
        if response.isError():
            print(outcome(response))
            return
        decoder = BinaryPayloadDecoder.fromRegisters(response.registers, byteorder=Endian.Big,
                                                     wordorder=Endian.Big)
        fields = [("status", 16), ("raw", 16), ("um", 32), ("age", 16), ("readings", 32),
                  ("errors", 16), ("serial", 32), ("range", 32), ("near", 32)]
        values = []
        for name, bits in fields:
            value = decoder.decode_16bit_uint() if bits == 16 else decoder.decode_32bit_uint()
            values.append("%s %d" % (name, value))
        print(" ".join(values))
    elif command == "write":
        address, value = (int(a) for a in arguments[3:5])
        print(outcome(connection.write_register(address, value, slave=unit), lambda r: "written"))
    elif command == "coils":
        print(outcome(connection.read_coils(0, 1, slave=unit), lambda r: "coils"))
    connection.close()


if __name__ == "__main__":
    main(sys.argv[1:])

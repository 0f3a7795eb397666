#!/usr/bin/env python3
"""Writes the seed corpora (fuzz/corpus/<target>/) from the records the unit
tests use: realistic maps, datagrams, carts, sale records and odd cases.
Run again after changing a seed; files are named by content."""
import hashlib
import json
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))

line = lambda i, name, qty=1, sent=0, price=100.0, variant="", notes="": {
    "id": i, "name": name, "sku": "SKU%d" % i, "price": price, "qty": qty, "sent_qty": sent,
    "unit": "plate", "variant": variant, "notes": notes}

maps = [
    '{"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}]}',
    '{"T2":[{"id":4,"name":"Dal","price":120.0,"qty":1,"sent_qty":1,"x":true}],"Pickup #1":[]}',
    '{"T1":"x","T2":[{"id":1}],"T3":null,"T4":{}}',
    '{"T1":[{"id":1}],"T2":[{"id":2},7,{"id":3}],"T3":[{"id":4}]}',
    '{"T2":[{"id":4,"qty":1}],"T3":[{"id":9},null],"T1":[]}',
    '{"Pickup #1":[],"T1":[{"id":1,"qty":2}],"Delivery #2":[]}',
    '{"Pickup #1":[{"id":5,"qty":1}],"Delivery #2":[],"T1":[{"id":1,"qty":2}]}',
    '{"T1":[{"id":1,"qty":3,"sent_qty":3}],"T2":[{"id":2,"qty":1}]}',
    '{"T1":5,"T9":[{"id":9,"qty":1}]}',
    '{"ZZ":[]}',
    '{}', '[]', '[1,2]', 'null', '"T1"', '\x01garbage',
    '{"T1":[{"id":1,"qty":"3","sent_qty":"1","price":"99.5"}],"T2":[{"id":1,"qty":2.5,"price":1e308}]}',
    '{"T1":[{"id":1,"qty":9223372036854775807,"sent_qty":-9223372036854775808}],"T2":[{"id":1,"qty":18446744073709551615}]}',
    '{"T1":[{"id":1,"qty":" 2 ","variant":"Half"},{"id":1,"qty":"2","variant":"Half"}],"T1 ":[{"id":"1"}]}',
    '{"pickup #3":[],"DELIVERY #9":[],"Pickup #":[{"id":2}],"Delivery #1":[{"id":3,"qty":true}]}',
    '{"T1":[{"id":1,"qty":1e400,"price":-0.0}],"T\\u0000":[{"n":"\\ud83c\\udf5b"}]}',
    json.dumps({"T4": [line(1, "Masala Dosa", 2, 2, 90.0, "base"), line(2, "Paneer Butter Masala", 1, 0, 260.0, "Full", "less spicy")],
                "Pickup #1": [line(3, "Lassi", 3, 1, 40.0)], "Walk-in 1": []}),
    '{"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":4,"sent_qty":4}]}}}',
    '{"T1":[{"id":1,"x":{"a":{"b":[1,[2]]}}}]}',
    '[' * 300 + ']' * 300,
    '{"T1":[' + ','.join('{"id":%d,"qty":1}' % i for i in range(40)) + ']}',
]
locals_ = [
    '{"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]}',
    '{"T1":[],"Pickup #1":[{"id":5,"qty":1}],"Delivery #2":[]}',
    '{}',
]
taxes = ['{"cgst":2.5,"sgst":2.5}', '{"cgst":"2.5","sgst":" 2.5 ","igst":"0","discount":10}',
         '{"cgst":"abc","sgst":null,"igst":true}', '[{"name":"T1"},{"name":"T2"}]']

carts = [
    '[{"id":1,"name":"Masala Dosa","qty":2,"sent_qty":2,"variant":"base","notes":""},'
    '{"id":2,"name":"Paneer Butter Masala","qty":3,"sent_qty":1,"variant":"Full","notes":"no onion"}]',
    '[{"qty":2,"sent_qty":2},{"qty":1,"sent_qty":5}]',
    '[{"id":1,"qty":"3"}]', '{"qty":1}', '[]', '[1,"x",null]',
    '[{"name":"Tea\\u001bp\\u0000\\u0019\\u00fa","qty":1,"notes":"\\r\\n\\u001d\\u0056\\u0042"}]',
    '[{"name":"' + 'Chicken Tikka Masala with Butter Naan and more' + '","qty":12}]',
    '[{"name":"' + 'a' * 37 + '\\ud83c\\udf5b","qty":1}]',
    '[{"id":1,"name":"Dal","qty":1,"sent_qty":1},{"id":1,"name":"Dal","qty":2,"sent_qty":0}]',
    '[{"id":1,"qty":9223372036854775807,"sent_qty":-9223372036854775808},{"qty":1e300},{"qty":"2.0"}]',
    '{"T4":[{"id":1,"name":"Idli","qty":2}],"Pickup #2":[{"id":2,"name":"Vada","qty":1,"sent_qty":0}],"Delivery #1":[]}',
    '[{"id":2,"name":"Paneer Tikka (Half)","qty":1,"sent_qty":3,"notes":"no onion"},{"id":5,"name":"Papad","qty":0,"sent_qty":1},'
    '{"id":7,"name":"Lassi","qty":2,"sent_qty":0}]',
    '[{"id":5,"name":"Papad","qty":0,"sent_qty":2},{"id":5,"name":"Papad","qty":"0","sent_qty":"1"},{"id":6,"qty":-3,"sent_qty":2}]',
]
customers = ['{"id":7,"name":"Asha Rao","mobile":"9876543210"}', '{"name":"A\\rB","mobile":"1\\t2"}',
             '{"name":null}', '"Walk-in Customer"', '{"name":"Walk-in Customer","mobile":""}']
slots = ['T4', 'Pickup #2', 'Delivery #1', '', 'T\x1b\x07', 'Walk-in 1']

sale = ('{"id":1042,"invoice_number":"INV-1042","created_at":"2024-03-05 09:07:42","order_type":"Dine-In",'
        '"table_name":"T4","customer_name":"Asha Rao","customer_mobile":"9876543210","items":['
        '{"name":"Paneer Tikka","variant":"Large","qty":2,"price":"120.5","notes":"extra chutney"},'
        '{"name":"Masala Dosa","variant":"base","quantity":"3","price":9.5},'
        '{"name":"Chicken Tikka Masala with Butter Naan","price":450.0,"notes":""}],'
        '"discount":"10","cgst":12.5,"sgst":"12.5","igst":0,"total_amount":"1000.0","payment_method":"upi"}')
sales = [
    sale, '[' + sale + ',{"invoice_number":"INV-7"}]',
    '{"invoice_number":null,"created_at":null,"order_type":null,"table_name":null,"customer_name":null,'
    '"items":"abc","discount":"lots","cgst":[1],"total_amount":{"x":1}}',
    '{"customer_name":"Walk-in Customer","customer_mobile":"99"}', '{"customer_name":""}',
    '{"customer_name":"Asha","customer_mobile":"98765"}', '{"customer_name":"Asha","customer_mobile":""}',
    '{"items":[{"name":"Lassi","quantity":2,"price":40},{"name":"Chai","qty":"2.6","price":10}]}',
    '{"items":[{"name":"X","qty":1e308,"price":1e308},{"qty":-1e9,"price":"-0.5"},{"qty":"nan","price":"inf"}]}',
    '{"items":[{"name":"' + 'b' * 19 + '\\ud83c\\udf5b","variant":"\\u001dVB\\u0000","qty":1}],'
    '"payment_method":"c\\u001ba\\nsh","invoice_number":"\\r\\n","has_passcode":"TRUE"}',
    '{"items":[1,null,{"name":null,"variant":null,"qty":null,"quantity":"4","price":null,"notes":5}]}',
    '{"total_amount":99999999999999999999,"discount":1e-7,"igst":"18","sgst":"0.005"}',
    '[]', '{}', 'null', '"sale"',
    '{"invoice_number":1042,"created_at":1709629662,"order_type":["Dine-In"],"table_name":4,"customer_name":7}',
    '{"items":[{"name":"Idli","variant":"","qty":2,"price":30},{"name":"Vada","variant":"base","qty":"1","price":"25.50"}],'
    '"total_amount":85.5,"payment_method":"CARD"}',
    '{"items":[{"name":"Tea","qty":null,"quantity":null,"price":10}],"total_amount":"10"}',
    '{"items":[{"name":"\u0928\u093e\u0928","qty":1,"price":60},{"name":"\u0ba4\u0bcb\u0b9a\u0bc8","qty":2,"price":"45"}]}',
    '{"items":[{"name":"' + 'Z' * 300 + '","notes":"' + 'n' * 300 + '","qty":1,"price":1}]}',
    '{"discount":"-5","cgst":"-1","sgst":"abc","igst":" 9 ","total_amount":"-0"}',
    '{"customer_name":"Asha","customer_mobile":null}', '{"customer_name":null,"customer_mobile":"98"}',
    '{"payment_method":null}', '{"payment_method":""}', '{"payment_method":{"kind":"upi"}}',
    '{"items":[{"name":"Half","qty":0.5,"price":3},{"name":"Neg","qty":-2,"price":3},{"name":"Big","qty":"1e9","price":"1e9"}]}',
    '{"has_passcode":1,"items":[],"total_amount":0}',
]

json_seeds = maps + carts + sales + taxes + customers + [
    '1.5e+20', '1e-05', '-0.0', '123456789012345678901234567890', '[1e15,1e16,1e-5,1e-6,5e-324]',
    '{"a":"\\u00e9\\ud834\\udd1e","b":[true,false,null]}', '  {"x" : [ ] }  ', '{"a":1,"a":2}',
    '[' * 256 + ']' * 256, '[' * 257 + ']' * 257, '"\\"[[["', '{"k":"\\\\"}', '',
]


def write(target, items):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for item in items:
        data = item if isinstance(item, bytes) else item.encode('utf-8')
        name = hashlib.sha1(data).hexdigest()[:16]
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


write('fuzz_json', json_seeds)
mc = list(maps)
for i, m in enumerate(maps[:12]):
    mc.append(m + '\0' + locals_[i % len(locals_)] + '\0' + taxes[i % len(taxes)])
write('fuzz_master_carts', mc)
kt = list(carts)
for i, c in enumerate(carts):
    kt.append(c + '\0' + customers[i % len(customers)] + '\0' + slots[i % len(slots)])
write('fuzz_kitchen_ticket', kt)
write('fuzz_reprint_text', sales)


# fuzz_api_answers: reader byte, status (2 bytes), flags (bit 0: transport error), body.
def answer(reader, status, body, failed=False):
    return bytes([reader, status >> 8, status & 0xff, 1 if failed else 0]) + body.encode('utf-8')

login_bodies = [
    '{"status":true,"message":"Welcome","data":{"token":"tok-1","user":{"name":"Asha","role":"cashier","restaurant_mode":1}}}',
    '{"status":true,"data":{"token":"t","user":{"name":"Ravi","role":null,"restaurant_mode":null}}}',
    '{"status":false,"message":"Invalid credentials"}', '{"status":"true","message":null}', '[{"status":true}]',
    '{"status":true,"data":{"user":{"name":"x"}}}',
    '{"status":true,"data":{"token":"t\\r\\nX-Evil: 1","user":{"name":"Asha"}}}',
    '{"status":true,"data":{"token":"12|aB3-._~+/=","user":{"name":"Asha","restaurant_mode":"1"}}}',
    '{"status":true,"data":{"token":"t","user":{"name":"A","role":7,"restaurant_mode":18446744073709551615}}}',
    '{"status":true,"data":"x"}', '{"status":true,"data":{"token":"t","user":[]}}',
]
pos_bodies = [
    '{"success":true,"products":[{"id":1,"name":"Sugar","sku":"SUG","selling_price":"45.5","stock_quantity":10}],"customers":[]}',
    '{"success":false,"message":"Session expired"}', '{"success":"true"}', '{"message":null}', 'not json', '',
]
res_bodies = [
    '{"status":true,"data":{"products":[{"id":1,"name":"Masala Dosa","sku":"VEG","selling_price":"120"}],'
    '"tables":[{"name":"T1"}],"customers":[],"tax":{"cgst":"2.5","sgst":2.5},"live_carts":{"T1":[]}}}',
    '{"status":true,"data":[]}', '{"data":null}', '{"status":true,"invoice":"RES-7"}', '{"status":false,"message":"No"}',
    '{"success":true,"sales":[{"id":1,"invoice_number":"INV-1","total_amount":"100.0"}],"aggregates":{"cash":100}}',
    '{"status":true,"message":"Passcode verified"}', '{"message":"Invalid passcode"}', '{}', '[]', 'null',
    '{"status":true,"data":{"tables":[{"id":4,"name":"T4","floor_name":"Ground","status":"booked"}]}}',
]
api_seeds = []
for i, body in enumerate(login_bodies):
    api_seeds.append(answer(0, [200, 401, 500][i % 3], body))
api_seeds.append(answer(0, 0, 'connection refused', True))
for i, body in enumerate(pos_bodies):
    api_seeds.append(answer(2, [200, 500][i % 2], body))
    api_seeds.append(answer(1, [200, 201, 422, 404][i % 4], body))
for i, body in enumerate(res_bodies):
    for reader in range(3, 8):
        api_seeds.append(answer(reader, [200, 201, 299, 300, 403, 503][(i + reader) % 6], body))
api_seeds.append(answer(5, 0, 'the connection closed before the answer arrived', True))
api_seeds.append(answer(7, 0, 'timed out', True))
write('fuzz_api_answers', api_seeds)

# fuzz_catalogue: 0 + cached JSON, or 1 + the payload of a binary copy.
products = [
    {"id": 1, "name": "Sugar", "sku": "SUG-1", "selling_price": "45.50", "stock_quantity": 120, "unit_weight": 1},
    {"id": "A-2", "name": "Basmati Rice (loose)", "sku": "RICE", "selling_price": 110.0, "stock_quantity": "37.5",
     "allow_loose_sale": 1, "unit_weight": 0.5, "category": "Grains", "images": [{"url": "x"}]},
    {"id": 3.5, "name": "\u0928\u093e\u0928", "selling_price": None, "allow_loose_sale": True},
    {"id": [1, 2], "name": 42, "sku": None, "stock_quantity": "lots", "unit_weight": -1},
    {"id": 18446744073709551615, "name": "Big id"}, {"name": "No id"}, 7, None,
]
customers_list = [{"id": 7, "name": "Asha Rao", "mobile": "9876543210", "balance": "120.0"}]
cache_seeds = [
    json.dumps({"products": products, "customers": customers_list}),
    json.dumps({"customers": customers_list, "products": products[:2], "success": True}),
    '{"products":{"a":1},"customers":"x"}', '{"products":[],"products":[{"id":1,"name":"Again"}]}',
    '{"products":[{"id":1,"name":"A","name":"B","sku":"S"}],"customers":[1,[2],{"x":{"y":[]}}]}',
    '{"products":[{"id":{"deep":[[[1]]]},"name":"Nested"}],"extra":{"products":[1]}}',
    '[]', '{}', 'null', '{"products":', '{"products":[' + '[' * 300 + ']' * 300 + ']}',
    '{"products":[' + ','.join('{"id":%d,"name":"Item %d","sku":"C%d","selling_price":%d}' % (i, i, i % 5, i) for i in range(60)) + ']}',
]
cat_seeds = [b'\x00' + c.encode('utf-8') for c in cache_seeds]


def utf16(text):
    return struct.pack('<Q', len(text.encode('utf-16-le')) // 2) + text.encode('utf-16-le')


def copy_payload(items, categories, customers='[]'):
    """A binary copy's payload as the terminal writes it (little-endian)."""
    packed, id_texts, texts, search, name_start, sku_start = b'', b'', '', '', [], []
    for (pid, name, sku, price, stock) in items:
        kind, value, tsize = 2, 0, 0  # Integer
        if isinstance(pid, str):
            kind, value, tsize = 5, len(id_texts), len(pid.encode())
            id_texts += pid.encode()
        else:
            value = pid
        price_text, stock_text = str(price), str(stock)
        start = len(texts.encode('utf-16-le')) // 2
        texts += name + sku + price_text + stock_text
        name_start.append(len(search.encode('utf-16-le')) // 2)
        search += name.lower() + '\0'
        sku_start.append(len(search.encode('utf-16-le')) // 2)
        search += sku.lower() + '\0'
        size = lambda t: len(t.encode('utf-16-le')) // 2
        packed += struct.pack('<dddqqiiiiiBB2x', float(price), float(stock), 1.0, value, start, size(name), size(sku),
                              size(price_text), size(stock_text), tsize, kind, 3)
    name_start.append(len(search.encode('utf-16-le')) // 2)
    out = struct.pack('<Q', len(items)) + packed
    out += struct.pack('<Q', len(id_texts)) + id_texts
    out += utf16(texts) + utf16(search)
    out += struct.pack('<Q', len(name_start)) + b''.join(struct.pack('<q', n) for n in name_start)
    out += struct.pack('<Q', len(sku_start)) + b''.join(struct.pack('<q', n) for n in sku_start)
    out += struct.pack('<Q', len(categories)) + b''.join(utf16(c) for c in categories)
    out += struct.pack('<Q', len(customers)) + customers.encode()
    return out


good = copy_payload([(1, 'Sugar', 'SUG', 45.5, 120), ('A-2', 'Rice', 'RICE', 110, 37.5)], ['SUG', 'RICE'],
                    json.dumps(customers_list))
cat_seeds += [b'\x01' + good, b'\x01' + copy_payload([], []), b'\x01' + good[:-3] + b'[1]',
              b'\x01' + good.replace(struct.pack('<Q', 2), struct.pack('<Q', 2 ** 62), 1), b'\x01']
write('fuzz_catalogue', cat_seeds)

# fuzz_stored_values: reader byte, limits byte, stored text.
printer_lists = ['[{"name":"Kitchen","ip":"192.168.1.50","port":"9100"},{"name":"Bar","ip":"10.0.0.7","port":9101}]',
                 '[]', '[1,{"name":"x"},null,"y"]', '{"name":"Kitchen"}', 'garbage', '[{"name":"K","port":"70000"}]']
old_files = ['{"user_name":"Asha","restaurant_mode":1,"printer_port":"9100","flag":true,"authToken":"x"}',
             '{"big":18446744073709551615,"low":-9223372036854775808,"f":1.5,"n":null,"o":{"a":[1]}}',
             '{"auth_token":"secret","user_name":"Ravi","user_name":"Meena"}', '[]', '{', '{"k\\u0000":"v"}']
payloads = ['{"offline_id":"u1","total_amount":120.5,"payment_method":"cash","cart":[{"id":1,"quantity":2}]}',
            '{"offline_id":"u2","amount":500.0,"source":"cash","remarks":"float","is_cash_out":true}',
            '{"is_cash_out":true,"amount":"inf"}', '{"is_cash_out":true,"amount":"nan"}', '{"is_cash_out":true}',
            '{"customer_id":"7","type":"payment","amount":100,"payment_method":"upi"}', '[]', 'x', '']
res_queues = ['[{"offline_id":"OFF-1","total_amount":240.0,"items":[{"id":1,"qty":2}]},{"offline_id":"OFF-2"}]',
              '[1,1,1,"a","a",{"x":1},{"x":1}]', '{"not":"a list"}', '[' + ','.join('{"offline_id":"OFF-%d"}' % i for i in range(30)) + ']',
              'null', '[]']
stored = [b'\x00\x00' + t.encode() for t in printer_lists] + [b'\x01\x00' + t.encode() for t in old_files]
stored += [b'\x02\x00' + t.encode() for t in payloads]
stored += [bytes([3, limits]) + t.encode() for t in res_queues for limits in (0, 0x21, 0xff)]
write('fuzz_stored_values', stored)

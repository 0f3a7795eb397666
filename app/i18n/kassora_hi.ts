<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hi_IN">
<context>
    <name>AddPaymentScreen</name>
    <message>
        <source>ADD PAYMENT / CHARGE</source>
        <translation>भुगतान / चार्ज जोड़ें</translation>
    </message>
    <message>
        <source>RECEIVE PAYMENT</source>
        <translation>भुगतान लें</translation>
    </message>
    <message>
        <source>ADD DUE CHARGE</source>
        <translation>बकाया चार्ज जोड़ें</translation>
    </message>
    <message>
        <source>SELECT CUSTOMER</source>
        <translation>ग्राहक चुनें</translation>
    </message>
    <message>
        <source>SELECT CUSTOMER: </source>
        <translation>ग्राहक चुनें: </translation>
    </message>
    <message>
        <source>Choose a Customer...</source>
        <translation>ग्राहक चुनें...</translation>
    </message>
    <message>
        <source>AMOUNT (₹)</source>
        <translation>राशि (₹)</translation>
    </message>
    <message>
        <source>PAYMENT METHOD</source>
        <translation>भुगतान का तरीका</translation>
    </message>
    <message>
        <source>REMARKS (OPTIONAL)</source>
        <translation>टिप्पणी (वैकल्पिक)</translation>
    </message>
    <message>
        <source>Enter details...</source>
        <translation>विवरण लिखें...</translation>
    </message>
    <message>
        <source>CONFIRM PAYMENT</source>
        <translation>भुगतान पक्का करें</translation>
    </message>
    <message>
        <source>CONFIRM CHARGE</source>
        <translation>चार्ज पक्का करें</translation>
    </message>
    <message>
        <source>Customers</source>
        <translation>ग्राहक</translation>
    </message>
</context>
<context>
    <name>AddPaymentScreenState</name>
    <message>
        <source>Please select a customer!</source>
        <translation>कृपया ग्राहक चुनें!</translation>
    </message>
    <message>
        <source>Enter a valid amount!</source>
        <translation>सही राशि डालें!</translation>
    </message>
    <message>
        <source>Error: the transaction could not be saved offline (</source>
        <translation>त्रुटि: लेन-देन ऑफ़लाइन सेव नहीं हो सका (</translation>
    </message>
    <message>
        <source>No Internet! Transaction saved offline. It will sync automatically.</source>
        <translation>इंटरनेट नहीं है! लेन-देन ऑफ़लाइन सेव हुआ। यह अपने-आप सिंक हो जाएगा।</translation>
    </message>
    <message>
        <source>Transaction Recorded Successfully!</source>
        <translation>लेन-देन सफलतापूर्वक दर्ज हुआ!</translation>
    </message>
    <message>
        <source>Failed: </source>
        <translation>विफल: </translation>
    </message>
</context>
<context>
    <name>AddPrinterDialog</name>
    <message>
        <source>Add Printer</source>
        <translation>प्रिंटर जोड़ें</translation>
    </message>
    <message>
        <source>Printer Name (e.g. Kitchen)</source>
        <translation>प्रिंटर का नाम (जैसे किचन)</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP पता</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>पोर्ट</translation>
    </message>
    <message>
        <source>Print as image</source>
        <translation>इमेज के रूप में प्रिंट करें</translation>
    </message>
    <message>
        <source>Paper</source>
        <translation>पेपर</translation>
    </message>
    <message>
        <source>80 mm</source>
        <translation>80 मिमी</translation>
    </message>
    <message>
        <source>Paper 80 mm</source>
        <translation>पेपर 80 मिमी</translation>
    </message>
    <message>
        <source>58 mm</source>
        <translation>58 मिमी</translation>
    </message>
    <message>
        <source>Paper 58 mm</source>
        <translation>पेपर 58 मिमी</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>सेव करें</translation>
    </message>
</context>
<context>
    <name>ApiService</name>
    <message>
        <source>Server error: </source>
        <translation>सर्वर त्रुटि: </translation>
    </message>
    <message>
        <source>Login Failed</source>
        <translation>लॉगिन विफल</translation>
    </message>
    <message>
        <source>Network error: </source>
        <translation>नेटवर्क त्रुटि: </translation>
    </message>
    <message>
        <source>Server returned error: </source>
        <translation>सर्वर से त्रुटि मिली: </translation>
    </message>
    <message>
        <source>Failed to load POS data</source>
        <translation>POS डेटा लोड नहीं हो सका</translation>
    </message>
    <message>
        <source>Network Error: </source>
        <translation>नेटवर्क त्रुटि: </translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>नेटवर्क त्रुटि</translation>
    </message>
    <message>
        <source>Invalid Passcode</source>
        <translation>गलत पासकोड</translation>
    </message>
</context>
<context>
    <name>CashOutScreen</name>
    <message>
        <source>AVAILABLE CASH</source>
        <translation>उपलब्ध कैश</translation>
    </message>
    <message>
        <source>IN DRAWER</source>
        <translation>गल्ले में</translation>
    </message>
    <message>
        <source>RECORD CASH OUT</source>
        <translation>कैश आउट दर्ज करें</translation>
    </message>
    <message>
        <source>Cash out amount (₹)</source>
        <translation>कैश आउट राशि (₹)</translation>
    </message>
    <message>
        <source>Remarks (e.g. Bank Deposit, Expenses)</source>
        <translation>टिप्पणी (जैसे बैंक जमा, खर्च)</translation>
    </message>
    <message>
        <source>CONFIRM TRANSFER</source>
        <translation>ट्रांसफ़र पक्का करें</translation>
    </message>
    <message>
        <source>HISTORY</source>
        <translation>इतिहास</translation>
    </message>
    <message>
        <source>No transfers recorded today.</source>
        <translation>आज कोई ट्रांसफ़र दर्ज नहीं हुआ।</translation>
    </message>
</context>
<context>
    <name>CashOutScreenState</name>
    <message>
        <source>Enter a valid amount!</source>
        <translation>सही राशि डालें!</translation>
    </message>
    <message>
        <source>Warning: Amount exceeds available cash!</source>
        <translation>चेतावनी: राशि उपलब्ध कैश से ज़्यादा है!</translation>
    </message>
    <message>
        <source>Error: the cash out could not be saved offline (</source>
        <translation>त्रुटि: कैश आउट ऑफ़लाइन सेव नहीं हो सका (</translation>
    </message>
    <message>
        <source>No Internet! Cash out saved offline and will sync soon.</source>
        <translation>इंटरनेट नहीं है! कैश आउट ऑफ़लाइन सेव हुआ, जल्द ही सिंक होगा।</translation>
    </message>
    <message>
        <source>Cash Out Successful!</source>
        <translation>कैश आउट सफल!</translation>
    </message>
    <message>
        <source>Failed: </source>
        <translation>विफल: </translation>
    </message>
</context>
<context>
    <name>CheckoutDialog</name>
    <message>
        <source>CHECKOUT</source>
        <translation>चेकआउट</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>CART ITEMS</source>
        <translation>कार्ट आइटम</translation>
    </message>
    <message>
        <source>CUSTOMER</source>
        <translation>ग्राहक</translation>
    </message>
    <message>
        <source>New customer</source>
        <translation>नया ग्राहक</translation>
    </message>
    <message>
        <source>NEW</source>
        <translation>नया</translation>
    </message>
    <message>
        <source>CUSTOMER: </source>
        <translation>ग्राहक: </translation>
    </message>
    <message>
        <source>Walk-in Customer (Default)</source>
        <translation>वॉक-इन ग्राहक (डिफ़ॉल्ट)</translation>
    </message>
    <message>
        <source>GLOBAL DISCOUNT (₹)</source>
        <translation>कुल छूट (₹)</translation>
    </message>
    <message>
        <source>Global discount in rupees</source>
        <translation>कुल छूट रुपयों में</translation>
    </message>
    <message>
        <source>PAYMENT METHOD</source>
        <translation>भुगतान का तरीका</translation>
    </message>
    <message>
        <source>Cart Subtotal</source>
        <translation>कार्ट सबटोटल</translation>
    </message>
    <message>
        <source>Global Discount</source>
        <translation>कुल छूट</translation>
    </message>
    <message>
        <source>FINAL TOTAL</source>
        <translation>अंतिम कुल</translation>
    </message>
    <message>
        <source>CONFIRM SALE</source>
        <translation>बिक्री पक्की करें</translation>
    </message>
    <message>
        <source>Remove </source>
        <translation>हटाएँ: </translation>
    </message>
    <message>
        <source>Price</source>
        <translation>कीमत</translation>
    </message>
    <message>
        <source>Disc (₹)</source>
        <translation>छूट (₹)</translation>
    </message>
    <message>
        <source>Disc (₹) </source>
        <translation>छूट (₹) </translation>
    </message>
    <message>
        <source>Total</source>
        <translation>कुल</translation>
    </message>
    <message>
        <source>Customers</source>
        <translation>ग्राहक</translation>
    </message>
</context>
<context>
    <name>DashboardHome</name>
    <message>
        <source>TODAY&apos;S SUMMARY</source>
        <translation>आज का सारांश</translation>
    </message>
    <message>
        <source>Total Sales</source>
        <translation>कुल बिक्री</translation>
    </message>
    <message>
        <source>Collected</source>
        <translation>प्राप्त</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>कैश</translation>
    </message>
    <message>
        <source>UPI / Card</source>
        <translation>UPI / कार्ड</translation>
    </message>
    <message>
        <source>RECENT SALES (SWIPE TO DELETE)</source>
        <translation>हाल की बिक्री (हटाने के लिए स्वाइप करें)</translation>
    </message>
    <message>
        <source>No sales recorded today.</source>
        <translation>आज कोई बिक्री दर्ज नहीं हुई।</translation>
    </message>
    <message>
        <source>Unreadable - kept, not sent</source>
        <translation>पढ़ा नहीं जा सका - रखा गया, भेजा नहीं</translation>
    </message>
    <message>
        <source>DELETE SALE?</source>
        <translation>बिक्री हटाएँ?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this sale? The product stock will be restored automatically.</source>
        <translation>क्या आप सच में यह बिक्री हटाना चाहते हैं? प्रोडक्ट का स्टॉक अपने-आप वापस जुड़ जाएगा।</translation>
    </message>
    <message>
        <source>Invoice: </source>
        <translation>इनवॉइस: </translation>
    </message>
    <message>
        <source>Amount: </source>
        <translation>राशि: </translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>हटाएँ</translation>
    </message>
</context>
<context>
    <name>DashboardScreen</name>
    <message>
        <source>Sales Department</source>
        <translation>बिक्री विभाग</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>होम</translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation>डैशबोर्ड</translation>
    </message>
    <message>
        <source>POS</source>
        <translation>POS</translation>
    </message>
    <message>
        <source>Point of Sale (POS)</source>
        <translation>पॉइंट ऑफ़ सेल (POS)</translation>
    </message>
    <message>
        <source>Direct-Pay</source>
        <translation>डायरेक्ट-पे</translation>
    </message>
    <message>
        <source>Direct Pay</source>
        <translation>डायरेक्ट पे</translation>
    </message>
    <message>
        <source>Cash Out</source>
        <translation>कैश आउट</translation>
    </message>
    <message>
        <source>Screen Placeholder</source>
        <translation>स्क्रीन प्लेसहोल्डर</translation>
    </message>
</context>
<context>
    <name>DashboardScreenState</name>
    <message>
        <source>DASHBOARD</source>
        <translation>डैशबोर्ड</translation>
    </message>
    <message>
        <source>DIRECT PAY</source>
        <translation>डायरेक्ट पे</translation>
    </message>
    <message>
        <source>CASH OUT</source>
        <translation>कैश आउट</translation>
    </message>
    <message>
        <source>Offline Sale Deleted</source>
        <translation>ऑफ़लाइन बिक्री हटाई गई</translation>
    </message>
    <message>
        <source>Sale Deleted Successfully</source>
        <translation>बिक्री सफलतापूर्वक हटाई गई</translation>
    </message>
    <message>
        <source>Failed to delete sale.</source>
        <translation>बिक्री हटाई नहीं जा सकी।</translation>
    </message>
</context>
<context>
    <name>HomeDrawer</name>
    <message>
        <source>Menu</source>
        <translation>मेनू</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>लॉगआउट</translation>
    </message>
    <message>
        <source>About: Kassora </source>
        <translation>परिचय: Kassora </translation>
    </message>
</context>
<context>
    <name>HomeFrame</name>
    <message>
        <source>Open menu</source>
        <translation>मेन्यू खोलें</translation>
    </message>
</context>
<context>
    <name>KotPrinterChoiceDialog</name>
    <message>
        <source>Select KOT Printer</source>
        <translation>KOT प्रिंटर चुनें</translation>
    </message>
</context>
<context>
    <name>KotSentDialog</name>
    <message>
        <source>KOT Sent</source>
        <translation>KOT भेजा गया</translation>
    </message>
    <message>
        <source>Printer: </source>
        <translation>प्रिंटर: </translation>
    </message>
    <message>
        <source>x </source>
        <translation>x </translation>
    </message>
</context>
<context>
    <name>LoginScreen</name>
    <message>
        <source>WELCOME BACK</source>
        <translation>फिर से स्वागत है</translation>
    </message>
    <message>
        <source>Kassora</source>
        <translation>Kassora</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>ईमेल पता</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>पासवर्ड</translation>
    </message>
    <message>
        <source>SIGN IN</source>
        <translation>लॉगिन करें</translation>
    </message>
</context>
<context>
    <name>LoginScreenState</name>
    <message>
        <source>Login Failed</source>
        <translation>लॉगिन विफल</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Printed Successfully</source>
        <translation>प्रिंट हो गया</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>त्रुटि</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>बंद करें</translation>
    </message>
</context>
<context>
    <name>NewCustomerDialog</name>
    <message>
        <source>NEW CUSTOMER</source>
        <translation>नया ग्राहक</translation>
    </message>
    <message>
        <source>Customer Name</source>
        <translation>ग्राहक का नाम</translation>
    </message>
    <message>
        <source>Mobile Number</source>
        <translation>मोबाइल नंबर</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>SAVE</source>
        <translation>सेव करें</translation>
    </message>
</context>
<context>
    <name>PosScreen</name>
    <message>
        <source>Open menu</source>
        <translation>मेन्यू खोलें</translation>
    </message>
    <message>
        <source>Kassora</source>
        <translation>Kassora</translation>
    </message>
    <message>
        <source>Search SKU / Product Name...</source>
        <translation>SKU / प्रोडक्ट का नाम खोजें...</translation>
    </message>
    <message>
        <source>All Categories</source>
        <translation>सभी कैटेगरी</translation>
    </message>
    <message>
        <source>Held cart %1, 1 item</source>
        <translation>होल्ड कार्ट %1, 1 आइटम</translation>
    </message>
    <message>
        <source>Held cart %1, %2 items</source>
        <translation>होल्ड कार्ट %1, %2 आइटम</translation>
    </message>
    <message>
        <source>No products found</source>
        <translation>कोई प्रोडक्ट नहीं मिला</translation>
    </message>
    <message>
        <source>Products</source>
        <translation>प्रोडक्ट</translation>
    </message>
    <message>
        <source>Hold cart</source>
        <translation>कार्ट होल्ड करें</translation>
    </message>
    <message>
        <source>CHECKOUT, 1 line, ₹</source>
        <translation>चेकआउट, 1 लाइन, ₹</translation>
    </message>
    <message>
        <source>CHECKOUT, %1 lines, ₹</source>
        <translation>चेकआउट, %1 लाइनें, ₹</translation>
    </message>
    <message>
        <source>CHECKOUT</source>
        <translation>चेकआउट</translation>
    </message>
    <message>
        <source>out of stock</source>
        <translation>स्टॉक खत्म</translation>
    </message>
    <message>
        <source> in stock</source>
        <translation> स्टॉक में</translation>
    </message>
    <message>
        <source> in cart</source>
        <translation> कार्ट में</translation>
    </message>
    <message>
        <source>SKU: </source>
        <translation>SKU: </translation>
    </message>
    <message>
        <source>Stock: </source>
        <translation>स्टॉक: </translation>
    </message>
    <message>
        <source>Remove one </source>
        <translation>एक कम करें: </translation>
    </message>
</context>
<context>
    <name>PosScreenState</name>
    <message>
        <source>You can only hold up to 5 carts at a time.</source>
        <translation>एक समय में ज़्यादा से ज़्यादा 5 कार्ट होल्ड कर सकते हैं।</translation>
    </message>
    <message>
        <source>Error: the sale could not be saved offline (</source>
        <translation>त्रुटि: बिक्री ऑफ़लाइन सेव नहीं हो सकी (</translation>
    </message>
    <message>
        <source>No Internet! Sale saved offline. It will sync automatically.</source>
        <translation>इंटरनेट नहीं है! बिक्री ऑफ़लाइन सेव हुई। यह अपने-आप सिंक हो जाएगी।</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>त्रुटि: </translation>
    </message>
    <message>
        <source>Printing failed! Missing macOS Print Permissions. Read terminal instructions.</source>
        <translation>प्रिंट नहीं हुआ! macOS प्रिंट अनुमति नहीं है। टर्मिनल के निर्देश पढ़ें।</translation>
    </message>
</context>
<context>
    <name>PrinterSettingsDialog</name>
    <message>
        <source>Printer Settings</source>
        <translation>प्रिंटर सेटिंग्स</translation>
    </message>
    <message>
        <source>Add printer</source>
        <translation>प्रिंटर जोड़ें</translation>
    </message>
    <message>
        <source>No printers added.</source>
        <translation>कोई प्रिंटर नहीं जोड़ा गया।</translation>
    </message>
    <message>
        <source> • image, </source>
        <translation> • इमेज, </translation>
    </message>
    <message>
        <source>Print </source>
        <translation>प्रिंटर </translation>
    </message>
    <message>
        <source> tickets as image</source>
        <translation> के टिकट इमेज के रूप में प्रिंट करें</translation>
    </message>
    <message>
        <source>Delete </source>
        <translation>हटाएँ: </translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>बंद करें</translation>
    </message>
</context>
<context>
    <name>Printers</name>
    <message>
        <source>Enter the printer&apos;s name.</source>
        <translation>प्रिंटर का नाम डालें।</translation>
    </message>
    <message>
        <source>Enter the printer&apos;s IP address.</source>
        <translation>प्रिंटर का IP पता डालें।</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <translation>पोर्ट 1 से 65535 तक की संख्या होनी चाहिए।</translation>
    </message>
</context>
<context>
    <name>Printing</name>
    <message>
        <source>The receipt could not be built.</source>
        <translation>रसीद नहीं बन सकी।</translation>
    </message>
    <message>
        <source>No print service is available.</source>
        <translation>कोई प्रिंट सेवा उपलब्ध नहीं है।</translation>
    </message>
</context>
<context>
    <name>QuantityDialog</name>
    <message>
        <source>Price: ₹</source>
        <translation>कीमत: ₹</translation>
    </message>
    <message>
        <source> | Stock: </source>
        <translation> | स्टॉक: </translation>
    </message>
    <message>
        <source>UNIT / PCS</source>
        <translation>यूनिट / पीस</translation>
    </message>
    <message>
        <source>LOOSE</source>
        <translation>खुला</translation>
    </message>
    <message>
        <source>ENTER QUANTITY</source>
        <translation>मात्रा डालें</translation>
    </message>
    <message>
        <source>ADD TO CART</source>
        <translation>कार्ट में डालें</translation>
    </message>
</context>
<context>
    <name>ReceiptDialog</name>
    <message>
        <source>TAX INVOICE</source>
        <translation>टैक्स इनवॉइस</translation>
    </message>
    <message>
        <source>PRINT</source>
        <translation>प्रिंट करें</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>बंद करें</translation>
    </message>
</context>
<context>
    <name>ResCartDialog</name>
    <message>
        <source>CURRENT ORDER </source>
        <translation>मौजूदा ऑर्डर </translation>
    </message>
    <message>
        <source>CURRENT ORDER</source>
        <translation>मौजूदा ऑर्डर</translation>
    </message>
    <message>
        <source>SWAP</source>
        <translation>बदलें</translation>
    </message>
    <message>
        <source>MOVE</source>
        <translation>शिफ़्ट करें</translation>
    </message>
    <message>
        <source>Move dishes to another order</source>
        <translation>डिश दूसरे ऑर्डर में शिफ़्ट करें</translation>
    </message>
    <message>
        <source>Cust: </source>
        <translation>ग्राहक: </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>Cart is empty</source>
        <translation>कार्ट खाली है</translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>नोट: </translation>
    </message>
    <message>
        <source>Remove one </source>
        <translation>एक कम करें: </translation>
    </message>
    <message>
        <source>Add one </source>
        <translation>एक और जोड़ें: </translation>
    </message>
    <message>
        <source>Delete </source>
        <translation>हटाएँ: </translation>
    </message>
    <message>
        <source>Subtotal</source>
        <translation>सबटोटल</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>छूट</translation>
    </message>
    <message>
        <source>CGST</source>
        <translation>CGST</translation>
    </message>
    <message>
        <source>SGST</source>
        <translation>SGST</translation>
    </message>
    <message>
        <source>IGST</source>
        <translation>IGST</translation>
    </message>
    <message>
        <source>Discount (%)</source>
        <translation>छूट (%)</translation>
    </message>
    <message>
        <source>TOTAL</source>
        <translation>कुल</translation>
    </message>
    <message>
        <source>PAID AMOUNT</source>
        <translation>भुगतान राशि</translation>
    </message>
    <message>
        <source>CASH</source>
        <translation>कैश</translation>
    </message>
    <message>
        <source>UPI</source>
        <translation>UPI</translation>
    </message>
    <message>
        <source>CARD</source>
        <translation>कार्ड</translation>
    </message>
    <message>
        <source>PRINT KOT</source>
        <translation>KOT प्रिंट करें</translation>
    </message>
    <message>
        <source>PRINT BILL</source>
        <translation>बिल प्रिंट करें</translation>
    </message>
    <message>
        <source>PLACE ORDER</source>
        <translation>ऑर्डर करें</translation>
    </message>
</context>
<context>
    <name>ResCustomerSheet</name>
    <message>
        <source>Select Customer</source>
        <translation>ग्राहक चुनें</translation>
    </message>
    <message>
        <source>Search Mobile/Name</source>
        <translation>मोबाइल/नाम खोजें</translation>
    </message>
    <message>
        <source>Create New Customer</source>
        <translation>नया ग्राहक बनाएँ</translation>
    </message>
    <message>
        <source>Full Name</source>
        <translation>पूरा नाम</translation>
    </message>
    <message>
        <source>Mobile Number</source>
        <translation>मोबाइल नंबर</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>SAVE &amp; USE</source>
        <translation>सेव करके चुनें</translation>
    </message>
</context>
<context>
    <name>ResDashboardScreen</name>
    <message>
        <source>Restaurant Operations</source>
        <translation>रेस्टोरेंट संचालन</translation>
    </message>
    <message>
        <source>Tables</source>
        <translation>टेबल</translation>
    </message>
    <message>
        <source>Table Management</source>
        <translation>टेबल मैनेजमेंट</translation>
    </message>
    <message>
        <source>POS</source>
        <translation>POS</translation>
    </message>
    <message>
        <source>Restaurant POS</source>
        <translation>रेस्टोरेंट POS</translation>
    </message>
    <message>
        <source>Sales History</source>
        <translation>बिक्री इतिहास</translation>
    </message>
</context>
<context>
    <name>ResDashboardScreenState</name>
    <message>
        <source>TABLE MANAGEMENT</source>
        <translation>टेबल मैनेजमेंट</translation>
    </message>
    <message>
        <source>RESTAURANT POS</source>
        <translation>रेस्टोरेंट POS</translation>
    </message>
    <message>
        <source>SALES HISTORY</source>
        <translation>बिक्री इतिहास</translation>
    </message>
    <message>
        <source>RESTAURANT SYSTEM</source>
        <translation>रेस्टोरेंट सिस्टम</translation>
    </message>
</context>
<context>
    <name>ResMoveDishesDialog</name>
    <message>
        <source>Move Dishes</source>
        <translation>डिश शिफ़्ट करें</translation>
    </message>
    <message>
        <source>One less </source>
        <translation>एक कम: </translation>
    </message>
    <message>
        <source> to move</source>
        <translation> शिफ़्ट करने के लिए</translation>
    </message>
    <message>
        <source> of </source>
        <translation> / </translation>
    </message>
    <message>
        <source>One more </source>
        <translation>एक और: </translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>कहाँ शिफ़्ट करें</translation>
    </message>
    <message>
        <source>Move to </source>
        <translation>यहाँ शिफ़्ट करें: </translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>MOVE</source>
        <translation>शिफ़्ट करें</translation>
    </message>
    <message>
        <source>Move </source>
        <translation>शिफ़्ट करें: </translation>
    </message>
    <message>
        <source> dishes</source>
        <translation> डिश</translation>
    </message>
</context>
<context>
    <name>ResOfflineSales</name>
    <message>
        <source>Offline sales synced!</source>
        <translation>ऑफ़लाइन बिक्री सिंक हो गई!</translation>
    </message>
</context>
<context>
    <name>ResPosCart</name>
    <message>
        <source>New Pickup order</source>
        <translation>नया पिकअप ऑर्डर</translation>
    </message>
    <message>
        <source>New Delivery order</source>
        <translation>नया डिलीवरी ऑर्डर</translation>
    </message>
    <message>
        <source>Moved %1 to %2</source>
        <translation>%1 को %2 में शिफ़्ट किया</translation>
    </message>
    <message>
        <source>1 dish</source>
        <translation>1 डिश</translation>
    </message>
    <message>
        <source>%1 dishes</source>
        <translation>%1 डिश</translation>
    </message>
</context>
<context>
    <name>ResPosCheckout</name>
    <message>
        <source>Cart is empty! Cannot checkout.</source>
        <translation>कार्ट खाली है! चेकआउट नहीं हो सकता।</translation>
    </message>
    <message>
        <source>Cart is empty! Nothing to print.</source>
        <translation>कार्ट खाली है! प्रिंट करने को कुछ नहीं है।</translation>
    </message>
    <message>
        <source>Printer Error: Could not connect to printer.</source>
        <translation>प्रिंटर त्रुटि: प्रिंटर से कनेक्ट नहीं हो सका।</translation>
    </message>
    <message>
        <source>Printing failed! Please check connection.
</source>
        <translation>प्रिंट नहीं हुआ! कृपया कनेक्शन जाँचें।
</translation>
    </message>
</context>
<context>
    <name>ResPosKitchen</name>
    <message>
        <source>Cart is empty! Nothing to print.</source>
        <translation>कार्ट खाली है! प्रिंट करने को कुछ नहीं है।</translation>
    </message>
    <message>
        <source>No new items to send to Kitchen.</source>
        <translation>किचन को भेजने के लिए कोई नया आइटम नहीं है।</translation>
    </message>
    <message>
        <source>No printers found! Please add a printer in settings.</source>
        <translation>कोई प्रिंटर नहीं मिला! कृपया सेटिंग्स में प्रिंटर जोड़ें।</translation>
    </message>
    <message>
        <source>Network Error: Could not reach </source>
        <translation>नेटवर्क त्रुटि: संपर्क नहीं हो सका: </translation>
    </message>
</context>
<context>
    <name>ResPosPills</name>
    <message>
        <source>Swapped to </source>
        <translation>बदला गया: </translation>
    </message>
</context>
<context>
    <name>ResPosScreen</name>
    <message>
        <source>Bill sent to printer.</source>
        <translation>बिल प्रिंटर को भेजा गया।</translation>
    </message>
    <message>
        <source>POS</source>
        <translation>POS</translation>
    </message>
    <message>
        <source>Search product</source>
        <translation>प्रोडक्ट खोजें</translation>
    </message>
    <message>
        <source>Search product...</source>
        <translation>प्रोडक्ट खोजें...</translation>
    </message>
    <message>
        <source>Close search</source>
        <translation>खोज बंद करें</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>खोजें</translation>
    </message>
    <message>
        <source>OFFLINE</source>
        <translation>ऑफ़लाइन</translation>
    </message>
    <message>
        <source>Printer settings</source>
        <translation>प्रिंटर सेटिंग्स</translation>
    </message>
    <message>
        <source>Cart, 1 item</source>
        <translation>कार्ट, 1 आइटम</translation>
    </message>
    <message>
        <source>Cart, %1 items</source>
        <translation>कार्ट, %1 आइटम</translation>
    </message>
    <message>
        <source>Cart</source>
        <translation>कार्ट</translation>
    </message>
    <message>
        <source>Delivery</source>
        <translation>डिलीवरी</translation>
    </message>
    <message>
        <source>Pickup</source>
        <translation>पिकअप</translation>
    </message>
    <message>
        <source>All Categories</source>
        <translation>सभी कैटेगरी</translation>
    </message>
    <message>
        <source>, booked</source>
        <translation>, बुक है</translation>
    </message>
    <message>
        <source>Booked</source>
        <translation>बुक है</translation>
    </message>
    <message>
        <source> in cart</source>
        <translation> कार्ट में</translation>
    </message>
    <message>
        <source>SKU: </source>
        <translation>SKU: </translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>नोट: </translation>
    </message>
    <message>
        <source>Remove one </source>
        <translation>एक कम करें: </translation>
    </message>
    <message>
        <source>Add one </source>
        <translation>एक और जोड़ें: </translation>
    </message>
</context>
<context>
    <name>ResPosScreenState</name>
    <message>
        <source>Offline Mode Active.</source>
        <translation>ऑफ़लाइन मोड चालू है।</translation>
    </message>
    <message>
        <source>%1 was opened on another terminal too: this order is now %2</source>
        <translation>%1 दूसरे टर्मिनल पर भी खोला गया: यह ऑर्डर अब %2 है</translation>
    </message>
    <message>
        <source>Error parsing POS Data</source>
        <translation>POS डेटा पढ़ने में त्रुटि</translation>
    </message>
</context>
<context>
    <name>ResReceiptDialog</name>
    <message>
        <source>TAX INVOICE</source>
        <translation>टैक्स इनवॉइस</translation>
    </message>
    <message>
        <source>PRINTING…</source>
        <translation>प्रिंट हो रहा है…</translation>
    </message>
    <message>
        <source>PRINT</source>
        <translation>प्रिंट करें</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>बंद करें</translation>
    </message>
</context>
<context>
    <name>ResSalesHistoryScreen</name>
    <message>
        <source>Loading sales history</source>
        <translation>बिक्री इतिहास लोड हो रहा है</translation>
    </message>
    <message>
        <source>TODAY&apos;S TOTALS</source>
        <translation>आज का कुल</translation>
    </message>
    <message>
        <source>PRINT DAY SUMMARY</source>
        <translation>दिन का सारांश प्रिंट करें</translation>
    </message>
    <message>
        <source>Today&apos;s total </source>
        <translation>आज का कुल </translation>
    </message>
    <message>
        <source>Sale </source>
        <translation>बिक्री </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>हटाएँ</translation>
    </message>
    <message>
        <source>REPRINT</source>
        <translation>दोबारा प्रिंट करें</translation>
    </message>
    <message>
        <source>Delete Sale?</source>
        <translation>बिक्री हटाएँ?</translation>
    </message>
    <message>
        <source>This action cannot be undone. Are you sure you want to delete this invoice?</source>
        <translation>यह वापस नहीं हो सकेगा। क्या आप सच में यह इनवॉइस हटाना चाहते हैं?</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>Enter Passcode</source>
        <translation>पासकोड डालें</translation>
    </message>
    <message>
        <source>A secure passcode is required to delete this sale.</source>
        <translation>यह बिक्री हटाने के लिए सुरक्षित पासकोड ज़रूरी है।</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>पासकोड</translation>
    </message>
    <message>
        <source>VERIFY &amp; DELETE</source>
        <translation>जाँचें और हटाएँ</translation>
    </message>
</context>
<context>
    <name>ResSalesHistoryState</name>
    <message>
        <source>Error loading sales history or offline.</source>
        <translation>बिक्री इतिहास लोड करने में त्रुटि या आप ऑफ़लाइन हैं।</translation>
    </message>
    <message>
        <source>Printing Error: </source>
        <translation>प्रिंट त्रुटि: </translation>
    </message>
    <message>
        <source>Invalid Passcode</source>
        <translation>गलत पासकोड</translation>
    </message>
    <message>
        <source>Sale Deleted Successfully</source>
        <translation>बिक्री सफलतापूर्वक हटाई गई</translation>
    </message>
    <message>
        <source>Failed to delete</source>
        <translation>हटाया नहीं जा सका</translation>
    </message>
</context>
<context>
    <name>ResSwapDialog</name>
    <message>
        <source>Select Table to Swap</source>
        <translation>बदलने के लिए टेबल चुनें</translation>
    </message>
    <message>
        <source>, Occupied</source>
        <translation>, भरी हुई</translation>
    </message>
    <message>
        <source>Occupied</source>
        <translation>भरी हुई</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
</context>
<context>
    <name>ResTablesBoardState</name>
    <message>
        <source>Table is empty.</source>
        <translation>टेबल खाली है।</translation>
    </message>
    <message>
        <source>Swapped to </source>
        <translation>बदला गया: </translation>
    </message>
    <message>
        <source>Table Created!</source>
        <translation>टेबल बन गई!</translation>
    </message>
</context>
<context>
    <name>ResTablesScreen</name>
    <message>
        <source>Loading tables</source>
        <translation>टेबल लोड हो रही हैं</translation>
    </message>
    <message>
        <source>ACTIVE DISPATCHES</source>
        <translation>चालू डिस्पैच</translation>
    </message>
    <message>
        <source>NEW TABLE</source>
        <translation>नई टेबल</translation>
    </message>
    <message>
        <source>No active delivery or pickup orders.</source>
        <translation>कोई चालू डिलीवरी या पिकअप ऑर्डर नहीं है।</translation>
    </message>
    <message>
        <source>DINE-IN TABLES</source>
        <translation>डाइन-इन टेबल</translation>
    </message>
    <message>
        <source>No tables configured.</source>
        <translation>कोई टेबल सेट नहीं की गई।</translation>
    </message>
    <message>
        <source>Bill of </source>
        <translation>बिल: </translation>
    </message>
    <message>
        <source>SWAP</source>
        <translation>बदलें</translation>
    </message>
    <message>
        <source>Swap </source>
        <translation>बदलें: </translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>Subtotal</source>
        <translation>सबटोटल</translation>
    </message>
    <message>
        <source>Taxes</source>
        <translation>टैक्स</translation>
    </message>
    <message>
        <source>TOTAL AMOUNT</source>
        <translation>कुल राशि</translation>
    </message>
    <message>
        <source>ADD ITEMS</source>
        <translation>आइटम जोड़ें</translation>
    </message>
    <message>
        <source>Add items to </source>
        <translation>आइटम जोड़ें: </translation>
    </message>
    <message>
        <source> is free</source>
        <translation> खाली है</translation>
    </message>
    <message>
        <source>Table is empty.</source>
        <translation>टेबल खाली है।</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>TAKE ORDER</source>
        <translation>ऑर्डर लें</translation>
    </message>
    <message>
        <source>Take order at </source>
        <translation>ऑर्डर लें: </translation>
    </message>
    <message>
        <source>Select Table to Swap</source>
        <translation>बदलने के लिए टेबल चुनें</translation>
    </message>
    <message>
        <source>, Occupied</source>
        <translation>, भरी हुई</translation>
    </message>
    <message>
        <source>Occupied</source>
        <translation>भरी हुई</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>Create New Table</source>
        <translation>नई टेबल बनाएँ</translation>
    </message>
    <message>
        <source>Table Name (e.g. T-12)</source>
        <translation>टेबल का नाम (जैसे T-12)</translation>
    </message>
    <message>
        <source>Floor Area (e.g. Balcony)</source>
        <translation>फ़्लोर एरिया (जैसे बालकनी)</translation>
    </message>
    <message>
        <source>CREATE</source>
        <translation>बनाएँ</translation>
    </message>
    <message>
        <source>, booked, </source>
        <translation>, बुक है, </translation>
    </message>
    <message>
        <source>, empty</source>
        <translation>, खाली</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>खाली</translation>
    </message>
    <message>
        <source>Show bill of </source>
        <translation>बिल दिखाएँ: </translation>
    </message>
    <message>
        <source>BOOKED</source>
        <translation>बुक है</translation>
    </message>
</context>
<context>
    <name>SaleReceiptDialog</name>
    <message>
        <source>RECEIPT</source>
        <translation>रसीद</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>Customer:</source>
        <translation>ग्राहक:</translation>
    </message>
    <message>
        <source>ITEMS PURCHASED</source>
        <translation>खरीदे गए आइटम</translation>
    </message>
    <message>
        <source>Discount</source>
        <translation>छूट</translation>
    </message>
    <message>
        <source>FINAL TOTAL</source>
        <translation>अंतिम कुल</translation>
    </message>
    <message>
        <source>SHARE</source>
        <translation>शेयर करें</translation>
    </message>
    <message>
        <source>REPRINT</source>
        <translation>दोबारा प्रिंट करें</translation>
    </message>
</context>
<context>
    <name>SaleReceiptState</name>
    <message>
        <source>Printing failed! Missing macOS Print Permissions. Read terminal instructions.</source>
        <translation>प्रिंट नहीं हुआ! macOS प्रिंट अनुमति नहीं है। टर्मिनल के निर्देश पढ़ें।</translation>
    </message>
    <message>
        <source>Failed to share receipt.</source>
        <translation>रसीद शेयर नहीं हो सकी।</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>Kassora</source>
        <translation>Kassora</translation>
    </message>
</context>
<context>
    <name>VariantDialog</name>
    <message>
        <source>CUSTOMIZE ORDER </source>
        <translation>ऑर्डर कस्टमाइज़ करें </translation>
    </message>
    <message>
        <source>CUSTOMIZE ORDER</source>
        <translation>ऑर्डर कस्टमाइज़ करें</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>Select Variant</source>
        <translation>वैरिएंट चुनें</translation>
    </message>
    <message>
        <source>Quantity</source>
        <translation>मात्रा</translation>
    </message>
    <message>
        <source>Add-ons / Notes</source>
        <translation>ऐड-ऑन / नोट</translation>
    </message>
    <message>
        <source>ADD TO CART • ₹</source>
        <translation>कार्ट में डालें • ₹</translation>
    </message>
    <message>
        <source>One less %1</source>
        <translation>एक कम: %1</translation>
    </message>
    <message>
        <source>One more %1</source>
        <translation>एक और: %1</translation>
    </message>
</context>
</TS>

<?php
// Answers a POST with the server's current date and time as key=value pairs joined by "&".
if ($_SERVER['REQUEST_METHOD'] !== 'POST') {
    http_response_code(405);
    header('Allow: POST');
    exit;
}
$now = new DateTimeImmutable('now');
$body = 'result=OK'
    . '&date=' . $now->format('Y-m-d')
    . '&time=' . $now->format('H:i:s')
    . '&timezone=' . $now->format('e');
header('Content-Type: text/plain; charset=UTF-8');
// Without a length PHP's built-in server ends the body by closing the connection, and a
// client that sees the close before the reply may send the POST again.
header('Content-Length: ' . strlen($body));
echo $body;

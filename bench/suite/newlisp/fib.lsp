(define (fib n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))
(println (if (= (fib 27) 196418) "BENCH-OK" "BENCH-FAIL"))
(exit)
